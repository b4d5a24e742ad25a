// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import axios from "axios";
import { api_base_list } from "../config/hosts.js";
import { fake_adapter } from "../test_support/fake_http.js";
import { clear_cookies, install_fake_bridge, remove_fake_bridge } from "../test_support/fake_bridge.js";
import { install_api_handlers } from "../api/api_client.js";
import { store_token_pair } from "../storage/tokens.js";
import { create_hub_socket } from "../watch_together/hub_socket.js";
import { create_events_socket } from "./events_socket.js";
import { RECONNECT_MS } from "./reconnect_rules.js";
import { create_socket_bearer } from "./socket_bearer.js";

const [SITE] = api_base_list;
const HOUR_MS = 3600 * 1000;
const REFUSED = "HTTP error: 403 Forbidden";

// The REST client's handlers on an instance of the test's own, its token calls answered by
// `token_answer`; the sockets renew through the same handlers.
function rest_client(token_answer) {
  const api_client = axios.create();
  const direct = axios.create({ validateStatus: () => true });
  const handlers = install_api_handlers(api_client, { direct, client_tag: async () => "tag" });
  api_client.defaults.adapter = fake_adapter(() => ({ status: 200, data: {} }));
  direct.defaults.adapter = fake_adapter(token_answer);
  return { ...handlers, api_client, token_calls: direct.defaults.adapter.sent };
}

// Connection attempts that answer from the list in order (the last one repeats); each records
// when it was made and with which bearer.
function fake_connector(outcomes) {
  const attempts = [];
  const connect = async (url, { headers }) => {
    const outcome = outcomes[Math.min(attempts.length, outcomes.length - 1)];
    const attempt = { at: Date.now(), bearer: headers.Authorization, listeners: [] };
    attempts.push(attempt);
    if (outcome !== "ok") throw outcome;
    return { addListener: (fn) => attempt.listeners.push(fn) && (() => {}), disconnect: async () => {} };
  };
  return { connect, attempts };
}

const socket_kinds = {
  events: ({ connect, bearer, on_refused }) => {
    const socket = create_events_socket({ connect, bearer, client_tag: async () => "tag", on_refused });
    return { open: () => socket.open(), close: socket.close };
  },
  hub: ({ connect, bearer }) => {
    const socket = create_hub_socket({ hub_key: "K", on_frame: () => {}, connect, bearer });
    return { open: () => socket.connect_hub_socket(false), close: socket.close };
  },
};

let start;
beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  clear_cookies();
  install_fake_bridge({ write_json: () => null });
  vi.spyOn(console, "log").mockImplementation(() => {});
  start = Date.now();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  remove_fake_bridge();
});

describe.each(Object.keys(socket_kinds))("%s socket's token", (kind) => {
  it("after a night asleep the lapsed access token is renewed first, and the connect carries the new one", async () => {
    const rest = rest_client(() => ({ status: 200, data: { accessToken: "acc-morning" } }));
    store_token_pair("acc-evening", "ref");
    vi.setSystemTime(start + 13 * HOUR_MS);
    const { connect, attempts } = fake_connector(["ok"]);
    const socket = socket_kinds[kind]({ connect, bearer: create_socket_bearer({ renew: rest.renew_if_due }) });
    await socket.open();
    expect(rest.token_calls.map((c) => [c.url, c.data.refreshToken])).toEqual([[`${SITE}users/auth/access`, "ref"]]);
    expect(attempts.map((a) => a.bearer)).toEqual(["Bearer acc-morning"]);
    socket.close();
  });

  it("a refused upgrade gets one renewal, then the growing pause; refused again, no renewal until one opens", async () => {
    let issued = 0;
    const rest = rest_client(() => ({ status: 200, data: { accessToken: `acc-${++issued}` } }));
    store_token_pair("acc-0", "ref");
    const { connect, attempts } = fake_connector([REFUSED, REFUSED, REFUSED, "ok", REFUSED, "ok"]);
    const refusals = [];
    const socket = socket_kinds[kind]({
      connect,
      bearer: create_socket_bearer({ renew: rest.renew_if_due }),
      on_refused: (refusal) => refusals.push(refusal.after_renewal),
    });
    await socket.open();
    expect(rest.token_calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(RECONNECT_MS * (1 + 2 + 4));
    expect(attempts.map((a) => [(a.at - start) / 1000, a.bearer])).toEqual([
      [0, "Bearer acc-0"],
      [3, "Bearer acc-1"],
      [9, "Bearer acc-1"],
      [21, "Bearer acc-1"],
    ]);
    expect(rest.token_calls).toHaveLength(1);
    if (kind === "events") expect(refusals).toEqual([false, true, true]);
    // Once a connection opened, the next refusal is worth a renewal again.
    attempts[3].listeners[0]("IO error: Connection reset by peer");
    await vi.advanceTimersByTimeAsync(RECONNECT_MS * 40);
    expect(attempts.slice(4).map((a) => a.bearer)).toEqual(["Bearer acc-1", "Bearer acc-2"]);
    expect(rest.token_calls).toHaveLength(2);
    socket.close();
  });
});

describe("socket and requests", () => {
  it("a socket and requests that meet the lapsed token together share one renewal", async () => {
    let answer;
    const rest = rest_client(() => new Promise((resolve) => (answer = resolve)));
    store_token_pair("acc-evening", "ref");
    vi.setSystemTime(start + 13 * HOUR_MS);
    const { connect, attempts } = fake_connector(["ok"]);
    const socket = socket_kinds.events({ connect, bearer: create_socket_bearer({ renew: rest.renew_if_due }) });
    const opening = socket.open();
    const requests = [rest.api_client.get("users/me"), rest.api_client.get("folders/my")];
    await vi.waitFor(() => expect(answer).toBeDefined());
    answer({ status: 200, data: { accessToken: "acc-morning" } });
    await Promise.all([opening, ...requests]);
    expect(rest.token_calls).toHaveLength(1);
    expect(attempts.map((a) => a.bearer)).toEqual(["Bearer acc-morning"]);
    socket.close();
  });

  it("a refusal other than the token's (no network, a failing server) renews nothing", async () => {
    const rest = rest_client(() => ({ status: 200, data: { accessToken: "acc-new" } }));
    store_token_pair("acc", "ref");
    const { connect, attempts } = fake_connector(["IO error: Connection refused", "HTTP error: 502 Bad Gateway", "ok"]);
    const socket = socket_kinds.events({ connect, bearer: create_socket_bearer({ renew: rest.renew_if_due }) });
    await socket.open();
    await vi.advanceTimersByTimeAsync(RECONNECT_MS * 3);
    expect(attempts).toHaveLength(3);
    expect(rest.token_calls).toHaveLength(0);
    socket.close();
  });
});
