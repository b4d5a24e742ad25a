import { useEffect } from "react";
import { save_episode_progress } from "../api/endpoints.js";
import { send_watch_report } from "../sockets/watch_report.js";

export const PROGRESS_SAVE_MS = 14100;

// Progress: saved and reported every 14.1 s once playback has started, counted afresh for each
// episode and translation (the key of the three values).
export function use_progress_reports({ anime_id, number, title }, model, live) {
  useEffect(() => {
    const timer = setInterval(() => {
      const { time, duration } = model.live;
      if (!(time > 0)) return;
      const { anime: a, episode: e, translation: t, events_slot: slot } = live.current;
      save_episode_progress({
        anime_id: a?.id ?? 0,
        number: e?.number ?? 0,
        translation: t?.title,
        time: Math.round(time),
        duration: Math.round(duration),
      }).catch(() => {});
      send_watch_report(slot, { anime: a, episode: e, translation: t, time });
    }, PROGRESS_SAVE_MS);
    return () => clearInterval(timer);
  }, [anime_id, number, title, model, live]);
}
