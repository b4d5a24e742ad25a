import { update_list } from "../storage/file_queue.js";
import { load_list } from "../storage/json_files.js";

export const EPISODES_FILE = "episodes.json";

export async function load_cached_episodes(anime_id) {
  const entries = await load_list(EPISODES_FILE);
  const entry = entries.find((item) => item?.anime_id === anime_id);
  return Array.isArray(entry?.episodes) ? entry.episodes : [];
}

// One entry per anime, the newest last. A failed update is logged by the storage module and
// costs a later reload only.
export function save_cached_episodes(anime_id, episodes) {
  if (!anime_id || !Array.isArray(episodes) || episodes.length === 0) return Promise.resolve();
  return update_list(EPISODES_FILE, (current) => ({
    next: [...current.filter((item) => item?.anime_id !== anime_id), { anime_id, episodes }],
    result: undefined,
  })).catch(() => undefined);
}
