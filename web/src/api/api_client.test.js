// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import axios from "axios";
import { api_base_list } from "../config/hosts.js";
import { fake_adapter } from "../test_support/fake_http.js";
import { clear_cookies, install_fake_bridge, remove_fake_bridge } from "../test_support/fake_bridge.js";

const [SITE, RESOURCE, MAKER] = api_base_list;

// Each test gets its own instance with its own current base and client tag.
async function load_client({ version = "1.3.0", answer, token_answer } = {}) {
  install_fake_bridge({ write_json: () => null });
  const { install_api_handlers } = await import("./api_client.js");
  const tokens = await import("../storage/tokens.js");
  const api_client = axios.create();
  const direct = axios.create({ validateStatus: () => true });
  const tag_calls = [];
  const tag = version === null ? "desktop/win/0.1" : `desktop/win/${version}`;
  const handlers = install_api_handlers(api_client, {
    direct,
    client_tag: async () => {
      tag_calls.push(tag);
      return tag;
    },
  });
  const api = fake_adapter(answer ?? (() => ({ status: 200, data: {} })));
  const direct_adapter = fake_adapter(token_answer ?? (() => ({ status: 403, data: {} })));
  api_client.defaults.adapter = api;
  direct.defaults.adapter = direct_adapter;
  return { ...handlers, api_client, tokens, api, direct: direct_adapter, tag_calls };
}

beforeEach(() => {
  localStorage.clear();
  clear_cookies();
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  remove_fake_bridge();
});

describe("fail-over", () => {
  it("sends five times over the bases with growing waits, then returns the error", async () => {
    vi.useFakeTimers();
    const { api_client, api, get_current_api_base } = await load_client({ answer: () => null });
    const started = Date.now();
    const times = [];
    api.sent.push = new Proxy(api.sent.push, {
      apply: (push, self, args) => {
        times.push(Date.now() - started);
        return Reflect.apply(push, self, args);
      },
    });
    const outcome = api_client.get("users/me").catch((error) => error);
    await vi.advanceTimersByTimeAsync(10_000);
    const error = await outcome;
    expect(error.response).toBeUndefined();
    expect(api.sent.map((s) => s.base)).toEqual([SITE, RESOURCE, MAKER, SITE, RESOURCE]);
    expect(times).toEqual([0, 500, 1500, 3000, 5000]);
    expect(get_current_api_base()).toBe(RESOURCE);
    expect(error.config._retryAttempt).toBe(5);
  });

  it.each([403, 404, 499])("a %s answer is returned after one sending", async (status) => {
    const { api_client, api, get_current_api_base } = await load_client({
      answer: () => ({ status, data: {} }),
    });
    const error = await api_client.get("folders/my").catch((e) => e);
    expect(error.response.status).toBe(status);
    expect(api.sent).toHaveLength(1);
    expect(get_current_api_base()).toBe(SITE);
  });

  it("a 502 counts like no answer; later requests start on the new base", async () => {
    vi.useFakeTimers();
    const { api_client, api } = await load_client({
      answer: ({ base }) => (base === SITE ? { status: 502, data: "" } : { status: 200, data: [] }),
    });
    const first = api_client.get("folders/my");
    await vi.advanceTimersByTimeAsync(600);
    expect((await first).status).toBe(200);
    expect(localStorage.getItem("working_host")).toBe(RESOURCE);
    await api_client.get("episodes/saves/recently");
    expect(api.sent.map((s) => s.base)).toEqual([SITE, RESOURCE, RESOURCE]);
  });

  it("concurrent failures before any switch move the base one step", async () => {
    vi.useFakeTimers();
    const { api_client, get_current_api_base } = await load_client({
      answer: ({ base }) => (base === SITE ? null : { status: 200, data: 1 }),
    });
    const both = Promise.all([api_client.get("a"), api_client.get("b")]);
    await vi.advanceTimersByTimeAsync(600);
    await both;
    expect(get_current_api_base()).toBe(RESOURCE);
  });
});

describe("headers and token renewal", () => {
  it("tags API requests, adds the bearer token, and leaves other hosts alone", async () => {
    const { api_client, api, tokens } = await load_client();
    tokens.write_token("access", "acc", 100);
    tokens.write_token("refresh", "ref", 100);
    tokens.write_token("refreshTime", "1", 100);
    await api_client.get("users/me");
    await api_client.get(`${MAKER}users/me`);
    await api_client.get("https://127.0.0.1:27808/video/1/index.m3u8", { responseType: "text" });
    const [relative, absolute, video] = api.sent;
    expect(relative.headers).toMatchObject({ "Velmora-From": "desktop/win/1.3.0", Authorization: "Bearer acc" });
    expect(absolute.headers).toMatchObject({ "Velmora-From": "desktop/win/1.3.0", Authorization: "Bearer acc" });
    expect(video.headers["Velmora-From"]).toBeUndefined();
    expect(video.headers.Authorization).toBeUndefined();
  });

  it("keeps a tag the request brings", async () => {
    const { api_client, api } = await load_client();
    await api_client.get("a", { headers: { "Velmora-From": "mine" } });
    await api_client.get("b");
    expect(api.sent.map((s) => s.headers["Velmora-From"])).toEqual(["mine", "desktop/win/1.3.0"]);
  });

  it.each([
    ["1.3.0", "desktop/win/1.3.0"],
    [null, "desktop/win/0.1"],
  ])("the client tag for version %s is asked once per run", async (version, expected) => {
    vi.resetModules();
    const bridge = install_fake_bridge({
      "plugin:app|version": () => {
        if (version === null) throw "no version";
        return version;
      },
    });
    const { get_client_tag } = await import("./client_tag.js");
    expect(await get_client_tag()).toBe(expected);
    expect(await get_client_tag()).toBe(expected);
    expect(bridge.calls).toHaveLength(1);
  });

  it("with a marker and no access token only the access call is made", async () => {
    const { api_client, api, direct, tokens } = await load_client({
      token_answer: () => ({ status: 200, data: { accessToken: "new-acc" } }),
    });
    tokens.write_token("refresh", "ref", 100);
    tokens.write_token("refreshTime", "1", 100);
    await api_client.get("users/me");
    expect(direct.sent.map((s) => s.url)).toEqual([`${SITE}users/auth/access`]);
    expect(direct.sent[0].data).toEqual({ refreshToken: "ref" });
    expect(direct.sent[0].headers["Velmora-From"]).toBeUndefined();
    expect(direct.sent[0].headers.Authorization).toBeUndefined();
    expect(api.sent[0].headers.Authorization).toBe("Bearer new-acc");
    expect(tokens.get_access_token()).toBe("new-acc");
  });

  it("without access token and marker: refresh, then access, with the refresh token read first", async () => {
    const { api_client, api, direct, tokens } = await load_client({
      token_answer: ({ url }) =>
        url.endsWith("refresh")
          ? { status: 200, data: { accessToken: "acc2", refreshToken: "ref2" } }
          : { status: 201, data: { accessToken: "acc3" } },
    });
    tokens.write_token("refresh", "ref", 100);
    await api_client.get("users/me");
    expect(direct.sent.map((s) => [s.url, s.data.refreshToken])).toEqual([
      [`${SITE}users/auth/refresh`, "ref"],
      [`${SITE}users/auth/access`, "ref"],
    ]);
    expect(api.sent[0].headers.Authorization).toBe("Bearer acc3");
    expect(tokens.get_refresh_token()).toBe("ref2");
    expect(tokens.get_refresh_time()).not.toBeNull();
  });

  it.each([
    ["without refreshToken", { status: 200, data: { accessToken: "x" } }],
    ["with status 403", { status: 403, data: { accessToken: "x", refreshToken: "y" } }],
    ["not JSON", { status: 200, data: "<html>" }],
  ])("a refresh reply %s writes nothing", async (_, reply) => {
    const { api_client, api, tokens } = await load_client({
      token_answer: ({ url }) => (url.endsWith("refresh") ? reply : { status: 500, data: {} }),
    });
    tokens.write_token("access", "acc", 100);
    tokens.write_token("refresh", "ref", 100);
    await api_client.get("users/me");
    expect(tokens.get_refresh_token()).toBe("ref");
    expect(tokens.get_refresh_time()).toBeNull();
    expect(api.sent[0].headers.Authorization).toBe("Bearer acc");
  });

  it.each([
    ["the renewed pair", "refresh"],
    ["a new access token", "access"],
  ])("%s arriving after a sign-out is not stored", async (_, call) => {
    let answer;
    const { api_client, tokens } = await load_client({
      token_answer: ({ url }) =>
        url.endsWith(call)
          ? new Promise((resolve) => (answer = resolve))
          : { status: 403, data: {} },
    });
    tokens.write_token("refresh", "ref", 100);
    if (call === "access") tokens.write_token("refreshTime", "1", 100);
    const request = api_client.get("users/me");
    await vi.waitFor(() => expect(answer).toBeDefined());
    tokens.clear_tokens();
    answer({ status: 200, data: { accessToken: "late-acc", refreshToken: "late-ref" } });
    await request;
    expect([tokens.get_access_token(), tokens.get_refresh_token(), tokens.get_refresh_time()]).toEqual([
      null,
      null,
      null,
    ]);
  });

  it.each([
    ["the access token lapsed", ["refreshTime"], ["access"], "acc-new"],
    ["the access token and the marker lapsed", [], ["refresh", "access"], "acc-new"],
    ["only the marker lapsed", ["access"], ["refresh"], "acc-pair"],
  ])("five requests that meet it when %s share one renewal and its token", async (_, kept, calls, bearer) => {
    // Refresh tokens rotate: a second renewal with the same refresh token is refused.
    const used = new Set();
    let open_gate;
    const gate = new Promise((resolve) => (open_gate = resolve));
    const { api_client, api, direct, tokens } = await load_client({
      token_answer: async ({ url, data }) => {
        await gate;
        if (url.endsWith("refresh")) {
          if (used.has(data.refreshToken)) return { status: 403, data: {} };
          used.add(data.refreshToken);
          return { status: 200, data: { accessToken: "acc-pair", refreshToken: "ref-next" } };
        }
        return { status: 200, data: { accessToken: "acc-new" } };
      },
    });
    tokens.write_token("refresh", "ref", 100);
    if (kept.includes("refreshTime")) tokens.write_token("refreshTime", "1", 100);
    if (kept.includes("access")) tokens.write_token("access", "acc-old", 100);
    const requests = ["users/me", "folders/my", "users/friends/my?size=5&page=0", "episodes/saves/recently", "a"].map(
      (path) => api_client.get(path),
    );
    await vi.waitFor(() => expect(direct.sent).toHaveLength(1));
    open_gate();
    await Promise.all(requests);
    expect(direct.sent.map((s) => s.url.slice(SITE.length))).toEqual(calls.map((c) => `users/auth/${c}`));
    expect(api.sent.map((s) => s.headers.Authorization)).toEqual(Array(5).fill(`Bearer ${bearer}`));
    expect(tokens.get_access_token()).toBe(bearer);
    if (calls.includes("refresh")) expect(tokens.get_refresh_token()).toBe("ref-next");
  });

  it("a request after a finished renewal starts no new one", async () => {
    const { api_client, direct, tokens } = await load_client({
      token_answer: () => ({ status: 200, data: { accessToken: "acc-new" } }),
    });
    tokens.write_token("refresh", "ref", 100);
    tokens.write_token("refreshTime", "1", 100);
    await Promise.all([api_client.get("a"), api_client.get("b")]);
    await api_client.get("c");
    expect(direct.sent).toHaveLength(1);
  });

  it("a token call with no answer is logged and the request still goes out", async () => {
    const { api_client, api, tokens } = await load_client({ token_answer: () => null });
    tokens.write_token("refresh", "ref", 100);
    const reply = await api_client.get("users/me");
    expect(reply.status).toBe(200);
    expect(api.sent[0].headers.Authorization).toBeUndefined();
  });
});

describe("how a renewal ended, as its listeners hear it", () => {
  // kept: the tokens at hand; answer: the token calls' reply (null: no answer).
  it.each([
    ["an access token handed out", ["refresh", "refreshTime"], { status: 200, data: { accessToken: "a" } }, ["renewed"]],
    ["the refresh token turned down", ["refresh", "refreshTime"], { status: 403, data: {} }, ["refused"]],
    ["the renewal of the pair turned down", ["refresh"], { status: 401, data: {} }, ["refused"]],
    ["no answer", ["refresh", "refreshTime"], null, ["failed"]],
    ["a failing server", ["refresh", "refreshTime"], { status: 503, data: {} }, ["failed"]],
    ["no token at all", [], null, ["no_refresh_token"]],
    ["a valid access token without a refresh token", ["access"], null, []],
    ["nothing due", ["access", "refresh", "refreshTime"], null, []],
  ])("%s", async (_, kept, answer, heard) => {
    const { api_client, tokens, watch_renewals } = await load_client({ token_answer: () => answer });
    for (const name of kept) tokens.write_token(name, name === "refreshTime" ? "1" : `${name}-tok`, 100);
    const outcomes = [];
    watch_renewals((outcome) => outcomes.push(outcome));
    await api_client.get("users/me").catch(() => {});
    expect(outcomes).toEqual(heard);
  });

  // A socket asks before it connects, and again when its upgrade was refused.
  it.each([
    ["no token at all", [], false, "no_refresh_token"],
    ["a refused access token and no refresh token", ["access"], true, "no_refresh_token"],
    ["a valid access token and no refresh token", ["access"], false, null],
  ])("a socket's renewal with %s", async (_, kept, access_refused, outcome) => {
    const { direct, tokens, renew_if_due, watch_renewals } = await load_client();
    for (const name of kept) tokens.write_token(name, `${name}-tok`, 100);
    const heard = [];
    watch_renewals((o) => heard.push(o));
    expect(await renew_if_due({ access_refused })).toBe(outcome);
    expect(heard).toEqual(outcome === null ? [] : [outcome]);
    expect(direct.sent).toEqual([]);
  });

  it("a socket's renewal of a refused access token replaces it even though it has not lapsed", async () => {
    const { direct, tokens, renew_if_due } = await load_client({
      token_answer: () => ({ status: 200, data: { accessToken: "acc-new" } }),
    });
    tokens.store_token_pair("acc-old", "ref");
    expect(await renew_if_due()).toBeNull();
    expect(await renew_if_due({ access_refused: true })).toBe("renewed");
    expect(direct.sent.map((s) => s.url)).toEqual([`${SITE}users/auth/access`]);
    expect(tokens.get_access_token()).toBe("acc-new");
  });
});

describe("the page's client", () => {
  it("is its own instance: a request through the shared axios gets neither tag nor token", async () => {
    install_fake_bridge({ write_json: () => null, "plugin:app|version": () => "1.3.0" });
    const { api_client } = await import("./api_client.js");
    const tokens = await import("../storage/tokens.js");
    tokens.write_token("access", "acc", 100);
    tokens.write_token("refreshTime", "1", 100);
    const shared = fake_adapter(() => ({ status: 200, data: {} }));
    const own = fake_adapter(() => ({ status: 200, data: {} }));
    api_client.defaults.adapter = own;
    await axios.get(`${SITE}users/me`, { adapter: shared });
    await api_client.get("users/me");
    expect(api_client).not.toBe(axios);
    expect(shared.sent[0].headers["Velmora-From"]).toBeUndefined();
    expect(shared.sent[0].headers.Authorization).toBeUndefined();
    expect(own.sent[0].headers).toMatchObject({
      "Velmora-From": expect.stringMatching(/^desktop\/win\//),
      Authorization: "Bearer acc",
    });
  });
});

describe("endpoints", () => {
  // The endpoint table calls the page's own api_client.
  async function global_client() {
    install_fake_bridge({ "plugin:app|version": () => "1.3.0", write_json: () => null });
    const { api_client } = await import("./api_client.js");
    const api = fake_adapter(() => ({ status: 200, data: {} }));
    api_client.defaults.adapter = api;
    return api;
  }

  it.each([
    ["a folder title with a space and ?", (e) => e.fetch_folder("Моё избранное?"), "folders/%D0%9C%D0%BE%D1%91%20%D0%B8%D0%B7%D0%B1%D1%80%D0%B0%D0%BD%D0%BD%D0%BE%D0%B5%3F"],
    ["rename with two segments", (e) => e.rename_folder("a/b", "c d"), "folders/a%2Fb/c%20d"],
    ["presence list", (e) => e.fetch_presence(["a,b", "c d"]), "events/presense?users=a%2Cb,c%20d"],
    ["ids list", (e) => e.fetch_animes_by_ids([1, 22]), "anime/ids?ids=1,22"],
    ["search text", (e) => e.search_animes("k&n=1"), "anime/search?keyword=k%26n%3D1&limit=10&page=0"],
    ["sources", (e) => e.fetch_own_sources(5, 2, "Сабы #1", true), "kodik/additional/5/2?translation=%D0%A1%D0%B0%D0%B1%D1%8B%20%231&alt=true"],
    ["outside sources", (e) => e.fetch_outside_sources(5, 2, "x y", "src.local", "1.2.3.4", 7), "videos/sources/5/2?translation=x%20y&source=src.local&ip=1.2.3.4&rnd=7"],
    ["user", (e) => e.fetch_user("../me"), "users/info/..%2Fme"],
  ])("%s is sent percent-encoded", async (_, call, path) => {
    const api = await global_client();
    const endpoints = await import("./endpoints.js");
    await call(endpoints);
    expect(api.sent[0].url).toBe(SITE + path);
  });

  it("the e-mail code request carries the web origin's redirect", async () => {
    const api = await global_client();
    const { send_email_code } = await import("./endpoints.js");
    const { web_origin } = await import("../config/hosts.js");
    await send_email_code("a@b.c");
    expect(api.sent[0].data).toEqual({ redirect: `${web_origin}/auth/email`, email: "a@b.c" });
  });
});
