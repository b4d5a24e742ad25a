import { socket_frame } from "./WebSocketConnection.js";

// The players' periodic "send_watch_data" frame; members in the order the server reads them.
export function watch_report_frame({ anime, episode, translation, time }) {
  const report = { anime_id: anime?.id ?? 0, episode: episode?.number ?? 0 };
  if (translation) report.translation = translation.title;
  report.time = Math.round(time);
  report.agent = "Desktop App";
  report.anime_title = anime?.titles?.russian || "???";
  return socket_frame("send_watch_data", report);
}

// Sends the report on the events connection when there is one and playback has started. A
// failed send is dropped: the next tick sends a fresh report.
export function send_watch_report(events_slot, playback) {
  const connection = events_slot?.current;
  if (!connection || !(playback.time > 0)) return;
  connection.send(watch_report_frame(playback)).catch(() => {});
}
