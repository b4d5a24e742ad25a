import { load_owned_json, save_owned_json } from "../storage/user_owned_cache.js";

// The library's lists are one user's data: they are read and written as per-user caches, shown
// only to the user they were fetched for.
export const FOLDERS_FILE = "my_folders.json";
export const RECENT_FILE = "saves_recently.json";
export const HISTORY_FILE = "saves_history.json";

const list_of = (value) => (Array.isArray(value) ? value : []);
const non_empty = (value) => Array.isArray(value) && value.length > 0;

export const load_cached_folders = () => load_owned_json(FOLDERS_FILE).then(list_of);
export const load_cached_recent = () => load_owned_json(RECENT_FILE).then(list_of);

// Nothing when the file is missing or not the user's; both lists then start empty.
export function load_cached_history() {
  return load_owned_json(HISTORY_FILE).then((value) =>
    value && typeof value === "object"
      ? { history: list_of(value.history), animes: list_of(value.animes) }
      : undefined,
  );
}

// An empty reply never replaces what the file holds. `owner` is `owner_of_request()`, taken when
// the requests were sent.
export function save_cached_folders(folders, owner) {
  return non_empty(folders) ? save_owned_json(FOLDERS_FILE, folders, owner) : Promise.resolve(false);
}

export function save_cached_recent(animes, owner) {
  return non_empty(animes) ? save_owned_json(RECENT_FILE, animes, owner) : Promise.resolve(false);
}

export function save_cached_history(history, animes, owner) {
  return non_empty(history) && non_empty(animes)
    ? save_owned_json(HISTORY_FILE, { history, animes }, owner)
    : Promise.resolve(false);
}
