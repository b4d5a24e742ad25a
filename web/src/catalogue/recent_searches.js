import { set_setting } from "../storage/local_storage.js";

export const RECENT_SEARCHES_KEY = "search_recent";
export const MAX_RECENT_SEARCHES = 5;

export function read_json_setting(key) {
  try {
    const text = globalThis.localStorage.getItem(key);
    if (text === null) throw new Error(`no setting ${key}`);
    return JSON.parse(text);
  } catch (error) {
    console.error(error);
    return null;
  }
}

export function get_recent_searches() {
  const list = read_json_setting(RECENT_SEARCHES_KEY);
  return Array.isArray(list) ? list.filter((entry) => entry && typeof entry === "object") : [];
}

function store(list) {
  set_setting(RECENT_SEARCHES_KEY, JSON.stringify(list));
  return list;
}

// Newest first, one entry per anime, at most five. Returns the stored list.
export function add_recent_search(anime_id, title, pic) {
  try {
    const others = get_recent_searches().filter((entry) => entry?.anime_id !== anime_id);
    return store([{ anime_id, title, pic }, ...others].slice(0, MAX_RECENT_SEARCHES));
  } catch (error) {
    console.error(error);
    return null;
  }
}

export function remove_recent_search(anime_id) {
  try {
    return store(get_recent_searches().filter((entry) => entry?.anime_id !== anime_id));
  } catch (error) {
    console.error(error);
    return null;
  }
}
