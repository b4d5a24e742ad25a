// The player's keys, by the released key's lower-case `key` value. "а" is the Cyrillic letter on
// the F key of a Russian layout.
export const PLAYER_KEYS = {
  escape: "leave_fullscreen",
  f: "toggle_fullscreen",
  а: "toggle_fullscreen",
  " ": "toggle_play",
  arrowleft: "back_10",
  arrowright: "forward_10",
  arrowup: "volume_up",
  arrowdown: "volume_down",
  m: "mute",
};

export const player_key_action = (key) =>
  typeof key === "string" ? (PLAYER_KEYS[key.toLowerCase()] ?? null) : null;
