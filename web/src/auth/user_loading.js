import { api_base_list } from "../config/hosts.js";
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

// A reply that arrives after the user signed out is dropped: it must not sign them back in; so is
// one overtaken by a newer question (`current` says whether this one is still the newest).
async function refresh_user(dispatch, current) {
  const session = session_count();
  try {
    const reply = await fetch_me();
    if (!current() || session_count() !== session) return;
    confirm_user(reply.data);
    dispatch(setUserInfo(reply.data));
    save_json(USER_CACHE_FILE, reply.data);
  } catch (error) {
    if (error?.response?.status === 403 && current() && session_count() === session) {
      clear_tokens();
      dispatch(setUserInfo(undefined));
    }
  }
}

// App's user loading. `getUserInfo` is the user-loading routine: it returns once the cached user
// is in the store; the server's user and the connection information follow in the background.
// `check_user` asks the server about the user again, as at start-up, while a user is shown (a
// 403 leads to the sign-in page; "userinfo.json" stays); a check under way is not started twice
// (`checking`). Of overlapping questions the newest decides.
export function make_user_loading(dispatch) {
  const questions = latest_request();
  const ask_server = () => refresh_user(dispatch, questions.start());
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

  return { getUserInfo, check_user, checking: () => check !== null };
}
