import { save_local_storage_mirror, snapshot_local_storage } from "./local_storage.js";

// Every entry the interface keeps in local storage: its key, what it reads as when it is absent,
// its reader and its writer. No other module names a key; they call these.
//
// set_setting writes an entry and the mirror file (local_storage.js) that brings the entries back
// when the web view's storage has lost them. "theme" and "working_host" are written straight to
// local storage instead, so the mirror's copies of them may be old.

// --- Writing, and what the mirror keeps

// The sign-in tokens' fallback entries: "<name>auth_token" for access, refresh and refreshTime.
const TOKEN_KEY_SUFFIX = "auth_token";
export const token_key = (name) => `${name}${TOKEN_KEY_SUFFIX}`;

// The mirror never holds sign-in tokens.
export function mirror_of(snapshot) {
  const mirror = {};
  for (const [key, value] of Object.entries(snapshot)) {
    if (!key.endsWith(TOKEN_KEY_SUFFIX)) mirror[key] = value;
  }
  return mirror;
}

export function set_setting(key, value) {
  const storage = globalThis.localStorage;
  storage.setItem(key, value);
  // Not awaited: each write carries a whole snapshot, so the file ends with the last one.
  save_local_storage_mirror(mirror_of(snapshot_local_storage(storage)));
}

export function read_setting(key) {
  return globalThis.localStorage.getItem(key);
}

// --- The entries

// "theme": the colour theme, "dark" when none is kept. Not one of the settings, so written
// straight to local storage.
const THEME_KEY = "theme";
export const read_theme = () => globalThis.localStorage.getItem(THEME_KEY) || "dark";
export const write_theme = (theme) => globalThis.localStorage.setItem(THEME_KEY, theme);

// "working_host": the API base that answered last, "" before any answer. Written after every
// answer, straight to local storage.
const WORKING_HOST_KEY = "working_host";
export const read_working_host = () => read_setting(WORKING_HOST_KEY) ?? "";
export const write_working_host = (base) => globalThis.localStorage.setItem(WORKING_HOST_KEY, base);

// "player_alt_conn": "true", "false", or "" / "auto" for the automatic choice.
const ALT_CONNECTION_KEY = "player_alt_conn";
export const read_alt_connection = () => read_setting(ALT_CONNECTION_KEY) ?? "";
export const write_alt_connection = (stored) => set_setting(ALT_CONNECTION_KEY, stored);

// "skips_category": which skip segments the player uses ("none", "verified", "all"); "" is the
// default choice.
const SKIP_CATEGORY_KEY = "skips_category";
export const read_skip_category = () => read_setting(SKIP_CATEGORY_KEY) ?? "";
export const write_skip_category = (stored) => set_setting(SKIP_CATEGORY_KEY, stored);

// "discord_rich_presence_disabled": "" while the activity is shown. bridge/discord.js reads it
// itself: bridge/ lies below this folder.
const DISCORD_DISABLED_KEY = "discord_rich_presence_disabled";
export const read_discord_disabled = () => read_setting(DISCORD_DISABLED_KEY) ?? "";
export const write_discord_disabled = (stored) => set_setting(DISCORD_DISABLED_KEY, stored);

// "skipTime": the manual skip's length in seconds, from 10 to 300; 80 when absent or out of range.
const MANUAL_SKIP_KEY = "skipTime";
const DEFAULT_SKIP_SECONDS = 80;

export function get_manual_skip_seconds() {
  try {
    const seconds = Number(globalThis.localStorage.getItem(MANUAL_SKIP_KEY) ?? 0);
    if (!Number.isFinite(seconds) || seconds < 10 || seconds > 300) return DEFAULT_SKIP_SECONDS;
    return seconds;
  } catch (error) {
    console.log("Ошибка чтения настройки:", error);
    return DEFAULT_SKIP_SECONDS;
  }
}

export const write_manual_skip = (stored) => set_setting(MANUAL_SKIP_KEY, stored);

// "fav_trans": the favourite translation's title, "" when none is chosen; "translation_<anime id>":
// the translation last chosen for that anime, which wins over the favourite.
const FAVOURITE_TRANSLATION_KEY = "fav_trans";
const anime_translation_key = (animeId) => `translation_${animeId}`;

export const read_favourite_translation = () => read_setting(FAVOURITE_TRANSLATION_KEY) ?? "";
export const write_favourite_translation = (title) => set_setting(FAVOURITE_TRANSLATION_KEY, title);

export function get_preferred_translation(animeId) {
  try {
    const storage = globalThis.localStorage;
    const own = storage.getItem(anime_translation_key(animeId));
    return own || storage.getItem(FAVOURITE_TRANSLATION_KEY) || "";
  } catch (error) {
    console.log("Ошибка чтения настройки:", error);
    return "";
  }
}

export function set_anime_translation(animeId, title) {
  set_setting(anime_translation_key(animeId), title);
}

// "volume": the player's volume from 0 to 100; 75 when absent or unreadable.
const VOLUME_KEY = "volume";
const DEFAULT_VOLUME = 75;

export function stored_volume() {
  const value = Number(globalThis.localStorage.getItem(VOLUME_KEY) ?? DEFAULT_VOLUME);
  return Number.isFinite(value) ? value : DEFAULT_VOLUME;
}

export const write_volume = (volume) => set_setting(VOLUME_KEY, String(volume));

// "skip_module_last_actions": the skip prompt's most recent choices as its machine writes them
// (skip_prompt_machine.js); null before the first.
const SKIP_LAST_ACTIONS_KEY = "skip_module_last_actions";
export const read_skip_last_actions = () => globalThis.localStorage.getItem(SKIP_LAST_ACTIONS_KEY);
export const write_skip_last_actions = (text) => set_setting(SKIP_LAST_ACTIONS_KEY, text);

// "search_recent": the recent searches, a JSON list of { anime_id, title, pic }, newest first; an
// empty list when absent or another user's. A per-user entry: catalogue/recent_searches.js reads
// and writes it through user_owned_cache.js.
export const RECENT_SEARCHES_KEY = "search_recent";

// "cache_owner_<cache name>": a per-user cache's owner record (user_owned_cache.js): the id of
// the user whose data the cache (a file or an entry) holds, "" for nobody, absent when written by
// a version that kept none.
export const owner_key = (name) => `cache_owner_${name}`;
export const read_cache_owner = (name) => read_setting(owner_key(name));
// Throws when local storage refuses the write.
export const write_cache_owner = (name, user) => set_setting(owner_key(name), user);

// "<name>auth_token" (token_key above): a sign-in token's fallback beside its cookie, as
// "<token>:<expiry in epoch seconds>". read_token_entry gives { value, expiry } or null when
// absent; an entry without a colon or with an unreadable expiry has expiry 0.
export function read_token_entry(name) {
  const stored = globalThis.localStorage.getItem(token_key(name));
  if (stored === null) return null;
  const colon = stored.lastIndexOf(":");
  const expiry = colon < 0 ? 0 : Number(stored.slice(colon + 1)) || 0;
  return { value: stored.slice(0, colon), expiry };
}

export const write_token_entry = (name, value, expiry) =>
  set_setting(token_key(name), `${value}:${expiry}`);

// "session_user": whom the stored tokens belong to, as the server last named them: the user's id,
// or "" while nobody is confirmed (signed out, or signed in and the server not yet asked who that
// is). The record is absent only on a device that has not run a version keeping it. A sign-in and
// a sign-out write "" before anything else; only the server's answer writes an id.
export const SESSION_USER_KEY = "session_user";

// The text of the record, or null when there is none.
export const session_user_record = () => read_setting(SESSION_USER_KEY);

// The confirmed user's id, or null.
export function confirmed_session_user() {
  const record = session_user_record();
  return typeof record === "string" && record !== "" ? record : null;
}

// Both throw when local storage refuses the write; the callers decide what a failure stops.
export function forget_session_user() {
  set_setting(SESSION_USER_KEY, "");
}

export function confirm_session_user(id) {
  set_setting(SESSION_USER_KEY, id);
}
