import { load_json, save_json } from "../bridge/json_files.js";
import { run_exclusive } from "../catalogue/file_queue.js";

// The download records are shared by every running download, the downloads tab and the player:
// all their updates go through the page's one queue per file.
export const run_queued = run_exclusive;

export const FRAGS_FILE = "frags.json";
export const DOWNLOADED_FILE = "downloaded_episodes.json";
export const TASKS_FILE = "download_tasks.json";

// Any read failure, a missing file included, reads as an empty list; so does a file that holds
// something other than a list.
export async function load_list(filename) {
  try {
    const value = await load_json(filename);
    return Array.isArray(value) ? value : [];
  } catch {
    return [];
  }
}

// Reads the list, hands it to change, writes back what change returns; queued per file.
export function update_list(filename, change) {
  return run_queued(filename, async () => {
    const list = await load_list(filename);
    const { next, result } = change(list);
    await save_json(filename, next);
    return result;
  });
}
