import { load_json, load_list, save_json } from "../storage/json_files.js";

export const FOLDERS_FILE = "my_folders.json";
export const RECENT_FILE = "saves_recently.json";
export const HISTORY_FILE = "saves_history.json";

const list_of = (value) => (Array.isArray(value) ? value : []);
const non_empty = (value) => Array.isArray(value) && value.length > 0;

export const load_cached_folders = () => load_list(FOLDERS_FILE);
export const load_cached_recent = () => load_list(RECENT_FILE);

// Nothing when the file is missing; both lists then start empty.
export function load_cached_history() {
  return load_json(HISTORY_FILE).then(
    (value) =>
      value && typeof value === "object"
        ? { history: list_of(value.history), animes: list_of(value.animes) }
        : undefined,
    () => undefined,
  );
}

// An empty reply never replaces what the file holds.
export function save_cached_folders(folders) {
  return non_empty(folders) ? save_json(FOLDERS_FILE, folders) : Promise.resolve();
}

export function save_cached_recent(animes) {
  return non_empty(animes) ? save_json(RECENT_FILE, animes) : Promise.resolve();
}

export function save_cached_history(history, animes) {
  return non_empty(history) && non_empty(animes)
    ? save_json(HISTORY_FILE, { history, animes })
    : Promise.resolve();
}
