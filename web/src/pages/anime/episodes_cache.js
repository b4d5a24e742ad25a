import { load_json } from "../../bridge/json_files.js";
import { update_json_file } from "../../catalogue/file_queue.js";

export const EPISODES_FILE = "episodes.json";

const as_list = (value) => (Array.isArray(value) ? value : []);

export async function load_cached_episodes(anime_id) {
  const entries = await load_json(EPISODES_FILE).then(as_list, () => []);
  const entry = entries.find((item) => item?.anime_id === anime_id);
  return Array.isArray(entry?.episodes) ? entry.episodes : [];
}

// One entry per anime, the newest last.
export function save_cached_episodes(anime_id, episodes) {
  if (!anime_id || !Array.isArray(episodes) || episodes.length === 0) return Promise.resolve();
  return update_json_file(
    EPISODES_FILE,
    (current) => [
      ...as_list(current).filter((item) => item?.anime_id !== anime_id),
      { anime_id, episodes },
    ],
    () => [],
  ).then(() => undefined);
}
