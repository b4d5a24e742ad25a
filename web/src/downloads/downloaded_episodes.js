import { update_list } from "../storage/file_queue.js";
import { load_list } from "../storage/json_files.js";

// downloaded_episodes.json: one record per completed download, appended as they complete.
// Updates reject when the file could not be read or written.
export const DOWNLOADED_FILE = "downloaded_episodes.json";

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
