import { socket_frame } from "../sockets/WebSocketConnection.js";
import { is_number, is_record, is_text } from "../util/shapes.js";

// The hub's frames: the checks that read what the hub sends, and the frames the page sends it.

const WATCH_DATA_KINDS = {
  is_paused: (value) => typeof value === "boolean",
  time: is_number,
  episode: is_number,
  anime_id: is_number,
  translation: is_text,
};

// A member's reported playback with only the members of the kind the page reads; undefined when
// the member reported nothing usable.
function checked_watch_data(data) {
  if (!is_record(data)) return undefined;
  const kept = {};
  for (const [name, fits] of Object.entries(WATCH_DATA_KINDS)) if (fits(data[name])) kept[name] = data[name];
  return kept;
}

// A "hub_info" value as the page uses it, or null when it is not a hub state at all (no owner's
// name, no list of members). Entries without a user name are left out.
export function checked_hub_info(value) {
  if (!is_record(value) || !is_text(value.owner) || !Array.isArray(value.users)) return null;
  const users = value.users
    .filter((user) => is_record(user) && is_text(user.username))
    .map((user) => ({ username: user.username, watch_data: checked_watch_data(user.watch_data) }));
  return { owner: value.owner, users };
}

// A "hub_message" value that the chat can show, or null.
export function checked_chat_message(value) {
  if (!is_record(value) || !(is_text(value.ID) || is_number(value.ID))) return null;
  if (!is_text(value.user_name) || !is_text(value.text)) return null;
  return { ID: value.ID, user_name: value.user_name, text: value.text };
}

// The periodic report of this member's playback; absent members drop out of the JSON text.
export function own_state_frame(hub_key, { paused, time, episode, anime, translation }) {
  return socket_frame("send_my_data", {
    key: hub_key,
    watch_data: {
      is_paused: paused,
      time: typeof time === "number" ? Math.round(time) : undefined,
      episode: episode?.number,
      anime_id: anime?.id ?? 0,
      translation: translation?.title,
    },
  });
}

export const chat_frame = (hub_key, text) => socket_frame("send_chat_message", { hub_key, text });
