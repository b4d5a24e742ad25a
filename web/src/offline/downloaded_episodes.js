import { DOWNLOADED_FILE, load_list, update_list } from "./cache_files.js";

// downloaded_episodes.json: one record per completed download, appended as they complete.

export const load_downloaded_episodes = () => load_list(DOWNLOADED_FILE);

export function add_downloaded_episode(record) {
  return update_list(DOWNLOADED_FILE, (list) => ({ next: [...list, record], result: undefined }));
}

export function remove_downloaded_episode(record) {
  return update_list(DOWNLOADED_FILE, (list) => {
    const remaining = list.filter((r) => r?.title !== record.title);
    return { next: remaining, result: remaining };
  });
}
