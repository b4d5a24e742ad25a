import { read_setting, RECENT_SEARCHES_KEY } from "../storage/stored_keys.js";
import { read_owned_setting, set_owned_setting } from "../storage/user_owned_cache.js";

export const MAX_RECENT_SEARCHES = 5;

export function read_json_setting(key, read = read_setting) {
  try {
    const text = read(key);
    if (text === null) throw new Error(`no setting ${key}`);
    return JSON.parse(text);
  } catch (error) {
    console.error(error);
    return null;
  }
}

// What a user searched for is theirs: the list is kept as a per-user entry, and another user's
// list reads as empty (and is replaced by the first search of the user signed in).
export function get_recent_searches() {
  const list = read_json_setting(RECENT_SEARCHES_KEY, read_owned_setting);
  return Array.isArray(list) ? list.filter((entry) => entry && typeof entry === "object") : [];
}

function store(list) {
  set_owned_setting(RECENT_SEARCHES_KEY, JSON.stringify(list));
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
