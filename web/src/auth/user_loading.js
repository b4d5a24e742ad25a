import { api_base_list } from "../config/hosts.js";
import { renew_if_due } from "../api/api_client.js";
import { direct_client } from "../api/direct_client.js";
import { fetch_me } from "../api/endpoints.js";
import { load_json, save_json } from "../storage/json_files.js";
import { cached_user_for_session } from "../storage/ownership_rules.js";
import { confirm_session_user, session_user_record } from "../storage/stored_keys.js";
import { clear_tokens, session_count } from "../storage/tokens.js";
import { setInternetInfo, setUserInfo } from "../store/common_slice.js";
import { latest_request } from "../util/latest_request.js";

export const USER_CACHE_FILE = "userinfo.json";

// Connection information is asked directly: no client tag, no token, no fail-over.
export function load_connection_info() {
  return direct_client.get(`${api_base_list[0]}i`, { responseType: "text" });
}

async function refresh_connection_info(dispatch) {
  try {
    const reply = await load_connection_info();
    if (reply.status < 200 || reply.status >= 300) {
      dispatch(setInternetInfo({ offline: true }));
      return;
    }
    const info = typeof reply.data === "string" ? JSON.parse(reply.data) : reply.data;
    dispatch(setInternetInfo({ ...(info ?? {}), offline: info === null }));
  } catch (error) {
    console.log("Ошибка получения информации о подключении:", error?.message ?? error);
  }
}

// The server has named the user of the stored tokens: from now on the caches that are theirs are
// shown and written. An id that cannot be recorded leaves the session unconfirmed, so no user's
// lists are shown (the record says nobody), which costs only the cached lists.
function confirm_user(user) {
  if (typeof user?.id !== "string" || user.id === "") {
    console.log("Ответ users/me без id");
    return;
  }
  try {
    confirm_session_user(user.id);
  } catch (error) {
    console.log("Ошибка записи сессии:", error);
  }
}

const refused = (error) => error?.response?.status === 403;

// users/me, with one renewal when the server refuses the access token. The client renews by the
// expiry it stored with the token, and a wall clock set back after the token was written leaves
// that expiry late: the server may refuse a token the client still holds as valid while the
// refresh token is good for days. Gives the reply, or null when the session is over: refused
// with a renewed token, or the renewal refused or impossible (no refresh token). A renewal that
// got no answer proves nothing either way: the refusal goes back as the request's failure.
async function ask_me(still_ours) {
  try {
    return await fetch_me();
  } catch (error) {
    if (!refused(error) || !still_ours()) throw error;
    const renewal = await renew_if_due({ access_refused: true });
    if (renewal === "failed") throw error;
    if (renewal !== "renewed" || !still_ours()) return null;
  }
  try {
    return await fetch_me();
  } catch (error) {
    if (refused(error)) return null;
    throw error;
  }
}

// A reply that arrives after the user signed out is dropped: it must not sign them back in; so is
// one overtaken by a newer question (`current` says whether this one is still the newest).
async function refresh_user(dispatch, current) {
  const session = session_count();
  const still_ours = () => current() && session_count() === session;
  try {
    const reply = await ask_me(still_ours);
    if (!still_ours()) return;
    if (reply === null) {
      clear_tokens();
      dispatch(setUserInfo(undefined));
      return;
    }
    confirm_user(reply.data);
    dispatch(setUserInfo(reply.data));
    save_json(USER_CACHE_FILE, reply.data);
  } catch {
    // No answer, a failing server or any other refusal: the cached user, if any, stays.
  }
}

// App's user loading. `getUserInfo` is the user-loading routine: it returns once the cached user
// is in the store; the server's user and the connection information follow in the background.
// `check_user` asks the server about the user again, as at start-up, while a user is shown (a
// 403 leads to the sign-in page; "userinfo.json" stays); a check under way is not started twice.
// `checking` holds while any question is out, the start-up's too: a renewal that question meets
// refused must not start another question that renews once more. Of overlapping questions the
// newest decides.
export function make_user_loading(dispatch) {
  const questions = latest_request();
  let asking = 0;
  const ask_server = () => {
    asking += 1;
    return refresh_user(dispatch, questions.start()).finally(() => {
      asking -= 1;
    });
  };
  let check = null;

  async function getUserInfo() {
    const session = session_count();
    const cached = await load_json(USER_CACHE_FILE).catch(() => null);
    if (session_count() !== session) return;
    // The cached user shows the pages at once only when the tokens are known to be theirs; after
    // a sign-in the pages wait for the server's answer.
    dispatch(setUserInfo(cached_user_for_session(session_user_record(), cached)));
    ask_server();
    refresh_connection_info(dispatch);
  }

  function check_user() {
    check ??= ask_server().finally(() => {
      check = null;
    });
    return check;
  }

  return { getUserInfo, check_user, checking: () => asking > 0 };
}
