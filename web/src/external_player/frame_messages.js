// The outside player's window messages, and the address its frame may be given.

export const INITIAL_FRAME_PLAYBACK = () => ({
  time: 0,
  duration: 0,
  episode: 1,
  translation: "Русский",
});

// Only a web page goes into the frame: another scheme (javascript:, data:, ...) would run in, or
// stand for, our own page.
export function frame_origin(address) {
  try {
    const url = new URL(String(address ?? "").trim());
    return url.protocol === "https:" || url.protocol === "http:" ? url.origin : null;
  } catch {
    return null;
  }
}

// Applies one message's {key, value} to the playback record; anything else is ignored.
export function apply_frame_message(playback, data) {
  if (!data || typeof data !== "object") return false;
  const { key, value } = data;
  if (key === "kodik_player_time_update") {
    playback.time = Number(value);
  } else if (key === "kodik_player_duration_update") {
    playback.duration = Number(value);
  } else if (key === "kodik_player_current_episode") {
    if (!value || typeof value !== "object") return false;
    playback.episode = value.episode;
    if (value.translation && typeof value.translation === "object") {
      playback.translation = value.translation.title;
    }
  } else {
    return false;
  }
  return true;
}

export function progress_of(anime, playback) {
  return {
    anime_id: anime?.id ?? 0,
    number: playback.episode ?? 0,
    translation: playback.translation,
    time: Math.round(playback.time),
    duration: Math.round(playback.duration),
  };
}
