import { read_setting, set_setting } from "./local_storage.js";

// Whom the stored tokens belong to, as the server last named them: the user's id, or "" while
// nobody is confirmed (signed out, or signed in and the server not yet asked who that is). The
// record is absent only on a device that has not run a version keeping it. A sign-in and a
// sign-out write "" before anything else; only the server's answer writes an id.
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
