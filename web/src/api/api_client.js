import axios from "axios";
import { api_base_list } from "../config/hosts.js";
import { write_working_host } from "../storage/stored_keys.js";
import {
  ACCESS_TOKEN_SECONDS,
  get_access_token,
  get_refresh_time,
  get_refresh_token,
  session_count,
  store_token_pair,
  write_token,
} from "../storage/tokens.js";
import { get_client_tag } from "./client_tag.js";
import { direct_client } from "./direct_client.js";

export const MAX_FAILURES = 4;
export const FAIL_OVER_STEP_MS = 500;

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const token_reply_ok = (reply) =>
  (reply.status === 200 || reply.status === 201) && reply.data && typeof reply.data === "object";

// Installs the request and response handlers on an axios instance. The instance's current API
// base lives in this closure: one value for everything sent through that instance.
export function install_api_handlers(
  instance,
  { bases = api_base_list, direct = direct_client, client_tag = get_client_tag } = {},
) {
  let current_api_base = bases[0];

  const targets_api_base = (url) =>
    !url || !/^[a-z][a-z0-9+.-]*:/i.test(url) || bases.some((base) => url.startsWith(base));

  const token_call = (path, refresh_token) =>
    direct.post(
      current_api_base + path,
      { refreshToken: refresh_token },
      { headers: { "Content-Type": "application/json" } },
    );

  // One renewal at a time: requests and sockets that meet a lapsed token while a renewal is under
  // way wait for it and use the token it stored. With a platform that rotates refresh tokens, a
  // second renewal with the same refresh token would fail and sign the user out.
  let renewal = null;
  // Who hears how each renewal ended (the page checks the user again when it was refused or had
  // no refresh token to work with).
  const renewal_listeners = new Set();
  const tell = (outcome) => {
    for (const listener of [...renewal_listeners]) listener(outcome);
    return outcome;
  };

  const needs_renewal = () => {
    const refresh = get_refresh_token();
    return Boolean(refresh) && (!get_refresh_time() || !get_access_token());
  };

  // A token call the server answered and turned down (a refresh token it no longer accepts),
  // as against one that got no answer or a failing server.
  const turned_down = (reply) => reply.status >= 400 && reply.status < 500;

  // Gives "renewed", "refused" or "failed" (no answer, a failing server, a reply without tokens).
  async function renew_tokens({ access_refused }) {
    // Tokens handed out for a session the user has since left are not stored.
    const session = session_count();
    const same_session = () => session_count() === session;
    // Both calls use the tokens as they were when the renewal began. An access token the server
    // has just refused counts as lapsed.
    const access = access_refused ? null : get_access_token();
    const refresh = get_refresh_token();
    const refresh_time = get_refresh_time();
    let outcome = "renewed";
    try {
      // The refresh token is renewed once its 6-day marker has lapsed; a lapsed access token is
      // replaced, also right after such a renewal.
      if (!refresh_time) {
        const reply = await token_call("users/auth/refresh", refresh);
        if (same_session() && token_reply_ok(reply) && reply.data.accessToken && reply.data.refreshToken) {
          store_token_pair(reply.data.accessToken, reply.data.refreshToken);
        } else {
          outcome = turned_down(reply) ? "refused" : "failed";
        }
      }
      if (!access) {
        const reply = await token_call("users/auth/access", refresh);
        if (same_session() && token_reply_ok(reply) && reply.data.accessToken) {
          write_token("access", reply.data.accessToken, ACCESS_TOKEN_SECONDS);
        } else if (outcome !== "refused") {
          outcome = turned_down(reply) ? "refused" : "failed";
        }
      }
    } catch (error) {
      console.log("Ошибка обновления токенов:", error?.message ?? error);
      if (outcome !== "refused") outcome = "failed";
    }
    return same_session() ? tell(outcome) : outcome;
  }

  function shared_renewal(access_refused = false) {
    renewal ??= renew_tokens({ access_refused }).finally(() => {
      renewal = null;
    });
    return renewal;
  }

  // The renewal a socket asks for before it connects, with the request handler's rules: a lapsed
  // access token (or, with `access_refused`, one the server just refused) is replaced while a
  // refresh token is kept. Without a refresh token there is nothing to renew with, which the
  // listeners hear as "no_refresh_token". Gives the outcome, or null when nothing was due.
  async function renew_if_due({ access_refused = false } = {}) {
    if (renewal) return renewal;
    if (!get_refresh_token()) {
      return access_refused || !get_access_token() ? tell("no_refresh_token") : null;
    }
    if (access_refused || needs_renewal()) return shared_renewal(access_refused);
    return null;
  }

  function watch_renewals(listener) {
    renewal_listeners.add(listener);
    return () => renewal_listeners.delete(listener);
  }

  async function attach_auth_and_refresh(config) {
    const api_target = targets_api_base(config.url);
    if (api_target && !config.headers.has("Velmora-From")) {
      config.headers.set("Velmora-From", await client_tag());
    }
    config.baseURL = current_api_base;
    if (!api_target) return config;
    try {
      if (renewal || needs_renewal()) await shared_renewal();
      // A request with no token at all while a user is shown finds the session gone.
      else if (!get_refresh_token() && !get_access_token()) tell("no_refresh_token");
      const access = get_access_token();
      if (access) config.headers.set("Authorization", `Bearer ${access}`);
    } catch (error) {
      console.log("Ошибка обновления токенов:", error?.message ?? error);
    }
    return config;
  }

  function on_success(response) {
    try {
      write_working_host(response.config.baseURL ?? "");
    } catch (error) {
      console.log("Ошибка записи working_host:", error);
    }
    return response;
  }

  async function on_failure(error) {
    const config = error?.config;
    const server_failed = !error?.response || error.response.status >= 500;
    if (!config || axios.isCancel(error) || !server_failed) throw error;
    config._retryAttempt = (config._retryAttempt ?? 0) + 1;
    // The next base is chosen from the value at the moment this failure arrives.
    const at = bases.indexOf(current_api_base);
    const next = at < 0 ? undefined : bases[at + 1];
    if (next === undefined || config._retryAttempt > MAX_FAILURES) throw error;
    await wait(FAIL_OVER_STEP_MS * config._retryAttempt);
    current_api_base = next;
    config.baseURL = next;
    return instance(config);
  }

  instance.interceptors.request.use(attach_auth_and_refresh);
  instance.interceptors.response.use(on_success, on_failure);

  return {
    attach_auth_and_refresh,
    record_host_and_fail_over: { on_success, on_failure },
    get_current_api_base: () => current_api_base,
    renew_if_due,
    watch_renewals,
  };
}

// The one client of the REST API: its own instance, so the handlers above touch nothing else that
// uses axios.
export const api_client = axios.create();
const handlers = install_api_handlers(api_client);

export const {
  attach_auth_and_refresh,
  record_host_and_fail_over,
  get_current_api_base,
  renew_if_due,
  watch_renewals,
} = handlers;
