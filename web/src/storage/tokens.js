import { set_setting } from "./local_storage.js";

export const ACCESS_TOKEN_SECONDS = 43200;
export const REFRESH_TOKEN_SECONDS = 604800;
export const REFRESH_TIME_SECONDS = 518400;

const entry_key = (name) => `${name}auth_token`;
const now_seconds = () => Math.floor(Date.now() / 1000);

// A token lives in a cookie and, as a fallback that carries its own expiry, in local storage.
export function write_token(name, value, seconds) {
  try {
    document.cookie = `${name}=${value}; max-age=${seconds}`;
  } catch (error) {
    console.log("Ошибка записи cookie:", error);
  }
  try {
    set_setting(entry_key(name), `${value}:${now_seconds() + seconds}`);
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
    const stored = globalThis.localStorage.getItem(entry_key(name));
    if (stored === null) return null;
    const colon = stored.lastIndexOf(":");
    const expiry = colon < 0 ? 0 : Number(stored.slice(colon + 1)) || 0;
    if (now_seconds() > expiry) return null;
    return stored.slice(0, colon);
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

// Sign-outs so far: a reply to a request sent before a sign-out (the user record, a token
// renewal) must not sign the user back in, so such replies compare this count with their own.
let sign_outs = 0;
export const sign_out_count = () => sign_outs;

export function clear_tokens() {
  sign_outs += 1;
  write_token("access", "", -1);
  write_token("refresh", "", -1);
  write_token("refreshTime", "", -1);
}
