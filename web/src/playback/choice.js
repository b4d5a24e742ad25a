import { get_preferred_translation } from "../storage/stored_keys.js";
import { by_quality_count_desc, by_quality_desc } from "../sources/quality.js";

// Which episode, translation and source playback starts with.

export function choose_start_episode(episodes, anime, watch_save) {
  if (!Array.isArray(episodes) || episodes.length === 0 || !anime) return undefined;
  let candidate = episodes[0];
  if (watch_save) {
    const anime_id = Number(watch_save.animeId ?? 0);
    if (anime_id === anime.id) {
      const number = Number(watch_save.episode);
      const saved = episodes.find((e) => e.number === number && e.anime_id === anime_id);
      if (saved) candidate = saved;
    }
  }
  return candidate;
}

export function choose_translation(episode) {
  const translations = Array.isArray(episode?.translations) ? episode.translations : [];
  if (translations.length === 0) return undefined;
  const preferred = get_preferred_translation(episode.anime_id);
  const candidates = [...translations].sort(by_quality_count_desc);
  return candidates.find((t) => t.title === preferred) ?? candidates[0];
}

// A `src` of 10 characters or fewer is a marker ("only_auth"), not an address.
export const is_playable = (source) => typeof source?.src === "string" && source.src.length > 10;

export function pick_source(sources) {
  if (!Array.isArray(sources)) return undefined;
  return [...sources].sort(by_quality_desc).find(is_playable);
}

// Only the very next number is offered, and only when it has the translation.
export function next_episode_with_translation(current, episodes, title) {
  if (!Array.isArray(episodes)) return undefined;
  const next = (current ? Number(current.number) : 0) + 1;
  return episodes.find(
    (e) =>
      Number(e.number) === next &&
      Array.isArray(e.translations) &&
      e.translations.some((t) => t.title === title),
  );
}
