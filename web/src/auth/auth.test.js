// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api_client } from "../api/api_client.js";
import { direct_client } from "../api/direct_client.js";
import { SESSION_USER_KEY } from "../storage/stored_keys.js";
import { clear_tokens, read_token } from "../storage/tokens.js";
import { setUserInfo } from "../store/common_slice.js";
import { create_store } from "../store/create_store.js";
import { clear_cookies, install_fake_bridge, json_file_handlers, remove_fake_bridge } from "../test_support/fake_bridge.js";
import { fake_adapter } from "../test_support/fake_http.js";
import { clean_email_code, request_email_code, sign_in_with_password } from "./sign_in.js";
import { handle_deep_link, listen_for_deep_links, route_deep_link } from "./deep_links.js";
import { make_user_loading } from "./user_loading.js";

const files = new Map();
beforeEach(() => {
  files.clear();
  localStorage.clear();
  clear_cookies();
  install_fake_bridge({
    "plugin:app|version": () => "1.3.0",
    ...json_file_handlers(files),
  });
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  remove_fake_bridge();
});

function serve(api_answer, direct_answer = () => ({ status: 200, data: '{"country":"RU","ip":"1.2.3.4"}' })) {
  const api = fake_adapter(api_answer);
  const direct = fake_adapter(direct_answer);
  api_client.defaults.adapter = api;
  direct_client.defaults.adapter = direct;
  return { api, direct };
}

const common = (store) => store.getState().common.common;

// The token calls turned down (a refresh token the server no longer accepts); the connection
// information answered.
const refusing_token_calls = (request) =>
  request.url.includes("users/auth/") ? { status: 403, data: {} } : { status: 200, data: "null" };

// Once the adapter has answered, the way back to the caller (axios, the client's handlers, the
// caller's own reaction) runs on promises only: one turn of the event loop runs all of it.
const reply_handled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("deep links", () => {
  it.each([
    ["velm://auth?access=a&refresh=r", { kind: "auth", access: "a", refresh: "r" }],
    ["velm://auth?access=a", { kind: "none" }],
    ["velm://profile?username=authority", { kind: "none" }],
    ["velm://profile?username=neo", { kind: "profile", username: "neo" }],
    ["velm://profile", { kind: "profile", username: "" }],
    ["velm://anime?id=12", { kind: "anime", id: 12 }],
    ["velm://anime", { kind: "anime", id: 0 }],
    ["velm://friends", { kind: "none" }],
  ])("%s routes as %o", (url, route) => {
    expect(route_deep_link(url)).toEqual(route);
  });

  it("acts on the first link only and logs it without its query", () => {
    const store = create_store();
    const getUserInfo = vi.fn();
    handle_deep_link(["velm://auth?access=AAA&refresh=RRR", "velm://anime?id=3"], {
      dispatch: store.dispatch,
      getUserInfo,
    });
    expect(read_token("access")).toBe("AAA");
    expect(read_token("refresh")).toBe("RRR");
    expect(read_token("refreshTime")).not.toBeNull();
    expect(getUserInfo).toHaveBeenCalledOnce();
    expect(common(store).currentPage).toBe("index");
    const logged = console.log.mock.calls.flat().join(" ");
    expect(logged).toContain("Deep link opened: velm://auth");
    expect(logged).not.toContain("AAA");
    expect(logged).not.toContain("RRR");
  });

  it("an anime link asks for the anime page with a numeric id; a non-URL does nothing", () => {
    const store = create_store();
    const context = { dispatch: store.dispatch, getUserInfo: vi.fn() };
    handle_deep_link(["not a url"], context);
    handle_deep_link([], context);
    expect(common(store).currentPage).toBe("index");
    handle_deep_link(["velm://anime?id=42"], context);
    expect(common(store).pageProps).toEqual({ id: 42 });
    expect(common(store).currentPageLoading).toEqual({ page: "anime" });
  });

  it("acts on the launch link once, unless a newer link arrived first", async () => {
    const store = create_store();
    const context = { dispatch: store.dispatch, getUserInfo: vi.fn() };
    install_fake_bridge({
      "plugin:event|listen": () => 1,
      "plugin:deep-link|get_current": () => ["velm://anime?id=5"],
    });
    await listen_for_deep_links(context);
    expect(common(store).pageProps).toEqual({ id: 5 });

    const late = create_store();
    let handler_id;
    const fake = install_fake_bridge({
      "plugin:event|listen": (args) => {
        handler_id = args.handler;
        return 1;
      },
      "plugin:deep-link|get_current": () => {
        fake.deliver(handler_id, { event: "deep-link://new-url", id: 1, payload: ["velm://anime?id=9"] });
        return ["velm://anime?id=5"];
      },
    });
    await listen_for_deep_links({ dispatch: late.dispatch, getUserInfo: vi.fn() });
    expect(common(late).pageProps).toEqual({ id: 9 });
  });
});

describe("getUserInfo", () => {
  it("shows the cached user at once, then the server's, and saves it", async () => {
    files.set("userinfo.json", JSON.stringify({ id: "1", username: "cached" }));
    let answer;
    const pending = new Promise((resolve) => (answer = resolve));
    serve(() => pending);
    const store = create_store();
    await make_user_loading(store.dispatch).getUserInfo();
    expect(common(store).userInfo).toEqual({ id: "1", username: "cached" });
    answer({ status: 200, data: { id: "1", username: "fresh", level: 3 } });
    await vi.waitFor(() => expect(common(store).userInfo.username).toBe("fresh"));
    await vi.waitFor(() => expect(JSON.parse(files.get("userinfo.json")).username).toBe("fresh"));
    await vi.waitFor(() => expect(common(store).internetInfo).toEqual({ country: "RU", ip: "1.2.3.4", offline: false }));
    expect(localStorage.getItem(SESSION_USER_KEY)).toBe("1");
  });

  // The cached record is the last user's: after a sign-in, by the form or by a link over the
  // user shown, nobody is shown until the server names the new user.
  it.each([
    ["the password form", (loading) => sign_in_with_password("tester", "pw", loading.getUserInfo)],
    [
      "a sign-in link while demo is shown",
      (loading, store) =>
        handle_deep_link(["velm://auth?access=acc-t&refresh=ref-t"], { dispatch: store.dispatch, getUserInfo: loading.getUserInfo }),
    ],
  ])("after a sign-in through %s the last user's cached record is not shown", async (_, sign_in) => {
    files.set("userinfo.json", JSON.stringify({ id: "demo-id", username: "demo" }));
    localStorage.setItem(SESSION_USER_KEY, "demo-id");
    let answer_me;
    serve((request) =>
      request.url.endsWith("users/me")
        ? new Promise((resolve) => (answer_me = resolve))
        : { status: 200, data: { accessToken: "acc-t", refreshToken: "ref-t" } },
    );
    const store = create_store();
    store.dispatch(setUserInfo({ id: "demo-id", username: "demo" }));
    const loading = make_user_loading(store.dispatch);
    await sign_in(loading, store);
    await vi.waitFor(() => expect(answer_me).toBeDefined());
    await reply_handled();
    expect(common(store).userInfo).toBeNull();
    expect(localStorage.getItem(SESSION_USER_KEY)).toBe("");
    answer_me({ status: 200, data: { id: "tester-id", username: "tester" } });
    await vi.waitFor(() => expect(common(store).userInfo?.username).toBe("tester"));
    expect(localStorage.getItem(SESSION_USER_KEY)).toBe("tester-id");
  });

  it("a 403, also after the renewal it calls for, clears the tokens and signs out; another failure keeps the cached user", async () => {
    document.cookie = "access=a; max-age=100";
    document.cookie = "refresh=r; max-age=100";
    serve(() => ({ status: 403, data: {} }), refusing_token_calls);
    const store = create_store();
    files.set("userinfo.json", JSON.stringify({ id: "u1", username: "u" }));
    localStorage.setItem(SESSION_USER_KEY, "u1");
    await make_user_loading(store.dispatch).getUserInfo();
    await vi.waitFor(() => expect(common(store).userInfo).toBeUndefined());
    expect(read_token("access")).toBeNull();
    expect(read_token("refresh")).toBeNull();
    // The next start of a session confirmed for that user (a sign-in an earlier run completed).
    localStorage.setItem(SESSION_USER_KEY, "u1");

    const { api } = serve(() => ({ status: 404, data: {} }));
    const kept = create_store();
    await make_user_loading(kept.dispatch).getUserInfo();
    await vi.waitFor(() => expect(api.sent.map((r) => r.url)).toContainEqual(expect.stringMatching(/users\/me$/)));
    await reply_handled();
    expect(common(kept).userInfo).toEqual({ id: "u1", username: "u" });
  });

  // A sign-out while the user request is out: the late reply (the user, or a refusal) must not
  // sign the user back in or touch the tokens of whoever signs in next.
  it.each([
    ["the user record", { status: 200, data: { id: "1", username: "fresh" } }],
    ["a refusal", { status: 403, data: {} }],
  ])("%s arriving after a sign-out changes nothing", async (_, late_reply) => {
    document.cookie = "refresh=r; max-age=100";
    files.set("userinfo.json", JSON.stringify({ id: "1", username: "cached" }));
    let answer;
    serve(() => new Promise((resolve) => (answer = resolve)));
    const store = create_store();
    await make_user_loading(store.dispatch).getUserInfo();
    await vi.waitFor(() => expect(answer).toBeDefined());
    clear_tokens();
    store.dispatch(setUserInfo(undefined));
    document.cookie = "refresh=next; max-age=100";
    answer(late_reply);
    await reply_handled();
    expect(common(store).userInfo).toBeUndefined();
    expect(read_token("refresh")).toBe("next");
    expect(JSON.parse(files.get("userinfo.json")).username).toBe("cached");
  });

  // An access token the client still holds as valid but the server has let lapse (a clock set
  // back after the token was written): users/me's 403 gets one renewal and one more question
  // before it can sign the user out. direct: the token call's answer (null: no answer).
  it.each([
    ["renewed, and the user shown", ["refresh", "refreshTime"], { status: 200, data: { accessToken: "acc-new" } }, "ok",
      ["users/me", "users/auth/access", "users/me"], "u"],
    ["renewed, but refused again", ["refresh", "refreshTime"], { status: 200, data: { accessToken: "acc-new" } }, 403,
      ["users/me", "users/auth/access", "users/me"], undefined],
    ["a renewal the server turns down", ["refresh", "refreshTime"], { status: 403, data: {} }, "ok",
      ["users/me", "users/auth/access"], undefined],
    ["no refresh token to renew with", [], null, "ok", ["users/me"], undefined],
    ["a renewal that gets no answer keeps the user and the tokens", ["refresh", "refreshTime"], null, "ok",
      ["users/me", "users/auth/access"], "kept"],
  ])("a refused access token: %s", async (_, kept, direct, second_me, asked, shown) => {
    document.cookie = "access=acc-old; max-age=100";
    for (const name of kept) document.cookie = `${name}=${name === "refreshTime" ? "1" : "ref"}; max-age=100`;
    files.set("userinfo.json", JSON.stringify({ id: "1", username: "kept" }));
    const asked_for = [];
    const path = (request) => request.url.replace(/^https:\/\/[^/]+\//, "");
    serve(
      (request) => {
        asked_for.push(path(request));
        return request.headers.Authorization === "Bearer acc-new" && second_me === "ok"
          ? { status: 200, data: { id: "1", username: "u" } }
          : { status: 403, data: {} };
      },
      (request) => {
        if (!request.url.includes("users/auth/")) return { status: 200, data: "null" };
        asked_for.push(path(request));
        return direct;
      },
    );
    const store = create_store();
    await make_user_loading(store.dispatch).getUserInfo();
    await vi.waitFor(() => expect(asked_for).toEqual(asked));
    await reply_handled();
    await reply_handled();
    expect(asked_for).toEqual(asked);
    expect(common(store).userInfo?.username).toBe(shown);
    expect(read_token("refresh")).toBe(shown === undefined ? null : kept.includes("refresh") ? "ref" : null);
  });

  it.each([
    ["an error status", () => ({ status: 503, data: "" }), { offline: true }],
    ["a null reply", () => ({ status: 200, data: "null" }), { offline: true }],
  ])("connection info with %s", async (_, direct_answer, expected) => {
    serve(() => ({ status: 200, data: {} }), direct_answer);
    const store = create_store();
    await make_user_loading(store.dispatch).getUserInfo();
    await vi.waitFor(() => expect(common(store).internetInfo).toEqual(expected));
  });

  it("connection info with no answer leaves internetInfo unset", async () => {
    const { direct } = serve(() => null, () => null);
    const store = create_store();
    await make_user_loading(store.dispatch).getUserInfo();
    // The failure is only reported on the console: that report is the request's end.
    await vi.waitFor(() =>
      expect(console.log).toHaveBeenCalledWith("Ошибка получения информации о подключении:", expect.anything()),
    );
    expect(direct.sent).toHaveLength(1);
    expect(common(store).internetInfo).toBeUndefined();
    expect(direct.sent[0].headers["Velmora-From"]).toBeUndefined();
  });
});

describe("check_user", () => {
  const signed_in_user = () => {
    document.cookie = "access=a; max-age=100";
    document.cookie = "refresh=r; max-age=100";
    files.set("userinfo.json", JSON.stringify({ id: "1", username: "u" }));
    const store = create_store();
    store.dispatch(setUserInfo({ id: "1", username: "u" }));
    return store;
  };
  const asked_me = (api) => api.sent.filter((r) => r.url.endsWith("users/me")).length;

  it("asks once while a check is under way; the server's 403 signs out as at start-up and keeps the user file", async () => {
    const store = signed_in_user();
    let answer;
    const { api } = serve(() => new Promise((resolve) => (answer = resolve)), refusing_token_calls);
    const loading = make_user_loading(store.dispatch);
    const first = loading.check_user();
    expect(loading.checking()).toBe(true);
    const second = loading.check_user();
    await vi.waitFor(() => expect(answer).toBeDefined());
    answer({ status: 403, data: {} });
    await Promise.all([first, second]);
    expect(asked_me(api)).toBe(1);
    expect(loading.checking()).toBe(false);
    expect(common(store).userInfo).toBeUndefined();
    expect(read_token("refresh")).toBeNull();
    expect(JSON.parse(files.get("userinfo.json")).username).toBe("u");
  });

  it("a check's late 403, overtaken by a sign-in's question, changes nothing", async () => {
    const store = signed_in_user();
    const answers = [];
    serve(() => new Promise((resolve) => answers.push(resolve)));
    const loading = make_user_loading(store.dispatch);
    const check = loading.check_user();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    // The user signs in again meanwhile (a deep link with new tokens, say).
    document.cookie = "refresh=next; max-age=100";
    await loading.getUserInfo();
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1]({ status: 200, data: { id: "1", username: "u", level: 2 } });
    await vi.waitFor(() => expect(common(store).userInfo.level).toBe(2));
    answers[0]({ status: 403, data: {} });
    await check;
    expect(common(store).userInfo.level).toBe(2);
    expect(read_token("refresh")).toBe("next");
  });
});

describe("sign-in", () => {
  it.each([
    ["LlRr-code", "-code"],
    ["LLxx", "Lxx"],
    ["abc123", "abc123"],
    ["rRlL", ""],
  ])("code %s is sent as %s", (code, sent) => {
    expect(clean_email_code(code)).toBe(sent);
  });

  it("an address without @ sends nothing", async () => {
    const { api } = serve(() => ({ status: 200, data: {} }));
    expect(await request_email_code("user.example.com")).toBe("invalid");
    expect(await request_email_code("")).toBe("invalid");
    expect(api.sent).toHaveLength(0);
  });

  it("a reply with only an access token stores nothing and loads no user", async () => {
    serve(() => ({ status: 200, data: { accessToken: "a" } }));
    const getUserInfo = vi.fn();
    expect(await sign_in_with_password("u", "p", getUserInfo)).toBe("ok");
    expect(read_token("access")).toBeNull();
    expect(getUserInfo).not.toHaveBeenCalled();
  });

  it("a full reply stores the pair and loads the user; a refusal reports failure", async () => {
    serve(() => ({ status: 200, data: { accessToken: "a", refreshToken: "r" } }));
    const getUserInfo = vi.fn();
    expect(await sign_in_with_password("u", "p", getUserInfo)).toBe("ok");
    expect([read_token("access"), read_token("refresh")]).toEqual(["a", "r"]);
    expect(getUserInfo).toHaveBeenCalledOnce();
    serve(() => ({ status: 401, data: {} }));
    expect(await sign_in_with_password("u", "bad", vi.fn())).toBe("failed");
  });
});
