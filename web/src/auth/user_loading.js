import { api_base_list } from "../config/hosts.js";
import { direct_client } from "../api/direct_client.js";
import { fetch_me } from "../api/endpoints.js";
import { load_json, save_json } from "../storage/json_files.js";
import { clear_tokens, sign_out_count } from "../storage/tokens.js";
import { setInternetInfo, setUserInfo } from "../store/common_slice.js";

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

// A reply that arrives after the user signed out is dropped: it must not sign them back in.
async function refresh_user(dispatch) {
  const session = sign_out_count();
  try {
    const reply = await fetch_me();
    if (sign_out_count() !== session) return;
    dispatch(setUserInfo(reply.data));
    save_json(USER_CACHE_FILE, reply.data);
  } catch (error) {
    if (error?.response?.status === 403 && sign_out_count() === session) {
      clear_tokens();
      dispatch(setUserInfo(undefined));
    }
  }
}

// App's user-loading routine: returns once the cached user is in the store; the server's user
// and the connection information follow in the background.
export function make_get_user_info(dispatch) {
  return async function getUserInfo() {
    const session = sign_out_count();
    const cached = await load_json(USER_CACHE_FILE).catch(() => null);
    if (sign_out_count() !== session) return;
    dispatch(setUserInfo(cached));
    refresh_user(dispatch);
    refresh_connection_info(dispatch);
  };
}
