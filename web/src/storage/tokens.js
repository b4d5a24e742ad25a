import { forget_session_user, read_token_entry, write_token_entry } from "./stored_keys.js";

export const ACCESS_TOKEN_SECONDS = 43200;
export const REFRESH_TOKEN_SECONDS = 604800;
export const REFRESH_TIME_SECONDS = 518400;

const now_seconds = () => Math.floor(Date.now() / 1000);

// A token lives in a cookie and, as a fallback that carries its own expiry, in local storage.
export function write_token(name, value, seconds) {
  try {
    document.cookie = `${name}=${value}; max-age=${seconds}`;
  } catch (error) {
    console.log("Ошибка записи cookie:", error);
  }
  try {
    write_token_entry(name, value, now_seconds() + seconds);
  } catch (error) {
    console.log("Ошибка записи токена:", error);
  }
}

function cookie_value(name) {
  for (const part of document.cookie.split(";")) {
    const eq = part.indexOf("=");
    if (eq < 0) continue;
    if (part.slice(0, eq).trim() === name) return part.slice(eq + 1).trim();
  }
  return undefined;
}

export function read_token(name) {
  try {
    const from_cookie = cookie_value(name);
    if (from_cookie) return from_cookie;
    const entry = read_token_entry(name);
    if (entry === null || now_seconds() > entry.expiry) return null;
    return entry.value;
  } catch (error) {
    console.log("Ошибка чтения токена:", error);
    return null;
  }
}

export const get_access_token = () => read_token("access");
export const get_refresh_token = () => read_token("refresh");
export const get_refresh_time = () => read_token("refreshTime");

// The pair a sign-in or a renewal hands out, with the 6-day renewal marker.
export function store_token_pair(access, refresh) {
  write_token("access", access, ACCESS_TOKEN_SECONDS);
  write_token("refresh", refresh, REFRESH_TOKEN_SECONDS);
  write_token("refreshTime", String(Date.now()), REFRESH_TIME_SECONDS);
}

// Sessions so far, counted up by every sign-out and every sign-in: a reply to a request sent
// before either (the user record, a token renewal, a user's list) belongs to the session it was
// sent in, so such replies compare this count with their own and must not sign a user back in,
// replace the new tokens, or be filed under the next user.
let sessions = 0;
export const session_count = () => sessions;

export function clear_tokens() {
  sessions += 1;
  try {
    forget_session_user();
  } catch (error) {
    console.log("Ошибка записи сессии:", error);
  }
  write_token("access", "", -1);
  write_token("refresh", "", -1);
  write_token("refreshTime", "", -1);
}

// Tokens a sign-in handed out (the password or e-mail form, a sign-in link). Whoever was signed in
// before, the new tokens belong to a user the server has not named yet: that is recorded first,
// and when it cannot be, the sign-in is refused (throws) rather than the last user's data being
// shown to the next one.
export function store_signed_in_tokens(access, refresh) {
  forget_session_user();
  sessions += 1;
  store_token_pair(access, refresh);
}
