// @vitest-environment jsdom
import React from "react";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { create_store } from "../store/create_store.js";
import { setFullscreen, setPage, setPage2, setPageProps, setTheme, setUserInfo } from "../store/common_slice.js";
import { addDownloadTask, updateTaskStat } from "../store/videos_slice.js";
import { clear_cookies, install_fake_bridge, remove_fake_bridge } from "../test_support/fake_bridge.js";
import { page_root } from "../test_support/render_page.jsx";
import { api_client } from "../api/api_client.js";
import { direct_client } from "../api/direct_client.js";
import { fake_adapter } from "../test_support/fake_http.js";
import { App } from "./App.jsx";

// The frame is tested on its own: every page but the loading step is a stub that names itself,
// and the download manager renders nothing.
// The page named here throws while it renders.
const failing = vi.hoisted(() => ({ page: null }));
vi.mock("./page_table.jsx", async (import_original) => {
  const original = await import_original();
  const { LoadingPage } = await import("../components/LoadingPage.jsx");
  const page_table = {};
  for (const [page, entry] of Object.entries(original.page_table)) {
    const Stub = () => {
      if (failing.page === page) throw new TypeError("Cannot read properties of null (reading 'ID')");
      return <div className="stub-page" data-page={page} />;
    };
    page_table[page] = { ...entry, component: page === "loading" ? LoadingPage : Stub };
  }
  return { ...original, page_table };
});
vi.mock("../offline/DownloadManager.jsx", () => ({ DownloadManager: () => null }));

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let bridge;
let bridge_handlers;
let page;

function mount(store) {
  page = page_root();
  page.render_now(store, <App />);
}

const $ = (selector) => page.container.querySelector(selector);
const common_state = (store) => store.getState().common.common;
const click = async (element) => {
  await act(async () => element.dispatchEvent(new MouseEvent("click", { bubbles: true })));
};

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  clear_cookies();
  document.documentElement.className = "";
  bridge_handlers = {
    "plugin:app|version": () => "1.3.0",
    "plugin:event|listen": () => 1,
    "plugin:deep-link|get_current": () => null,
    "plugin:websocket|connect": () => 9,
    "plugin:websocket|send": () => null,
    "plugin:window|minimize": () => null,
    "plugin:window|set_fullscreen": () => null,
    write_json: () => null,
    read_json: () => {
      throw "Файл не найден";
    },
  };
  bridge = install_fake_bridge(bridge_handlers);
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  failing.page = null;
  page.unmount();
  vi.useRealTimers();
  vi.restoreAllMocks();
  remove_fake_bridge();
  delete globalThis.platform_info_global;
});

// React reports a caught render error on the console and jsdom on the window: both are expected.
function expect_render_errors() {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const quiet = (event) => event.preventDefault();
  window.addEventListener("error", quiet);
  onTestFinished(() => window.removeEventListener("error", quiet));
}

// A mounted App, signed in as "neo" and on `page`, in fullscreen when asked.
async function mount_signed_in(page, { fullscreen = false } = {}) {
  const store = create_store();
  mount(store);
  await act(async () => {
    store.dispatch(setUserInfo({ username: "neo" }));
    store.dispatch(setPage2({ page }));
    if (fullscreen) store.dispatch(setFullscreen(true));
  });
  return store;
}

describe("App", () => {
  it("signed out: title bar and sign-in page, no sidebar; the first theme is dark", async () => {
    const store = create_store();
    mount(store);
    await act(async () => {});
    expect($(".titlebar")).not.toBeNull();
    expect($(".auth_container")).not.toBeNull();
    expect($(".navigation")).toBeNull();
    expect(store.getState().common.common.theme).toBe("dark");
    expect(localStorage.getItem("theme")).toBe("dark");
    expect(document.documentElement.className).toBe("theme-dark");
  });

  it("a known user gets the sidebar, the home page, and one events connection", async () => {
    document.cookie = "access=tok; max-age=100";
    const store = create_store();
    mount(store);
    await act(async () => store.dispatch(setUserInfo({ username: "neo", level: 4 })));
    expect($(".navigation")).not.toBeNull();
    expect($('.stub-page[data-page="index"]')).not.toBeNull();
    await act(async () => store.dispatch(setUserInfo({ username: "neo", level: 5 })));
    const connects = bridge.calls.filter((c) => c.command === "plugin:websocket|connect");
    expect(connects).toHaveLength(1);
    expect(connects[0].args.config.headers).toEqual([
      ["authorization", "Bearer tok"],
      ["velmora-from", "desktop/win/1.3.0"],
    ]);
  });

  it("logging out closes the socket and shows the sign-in page with the tokens cleared", async () => {
    document.cookie = "access=tok; max-age=100";
    const store = create_store();
    mount(store);
    await act(async () => store.dispatch(setUserInfo({ username: "neo" })));
    await act(async () => $(".navigation").dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    await click($(".navigation-logout"));
    expect($(".auth_container")).not.toBeNull();
    expect(document.cookie).not.toContain("access=");
    const close = bridge.calls.find((c) => c.command === "plugin:websocket|send");
    expect(close.args.message.type).toBe("Close");
  });

  it("the next user starts on the home page with no way back into the last user's pages", async () => {
    const store = await mount_signed_in("friends");
    await act(async () => {
      store.dispatch(setPageProps({ tab: "history" }));
      store.dispatch(setPage2({ page: "my" }));
    });
    await act(async () => $(".navigation").dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    await click($(".navigation-logout"));
    await act(async () => store.dispatch(setUserInfo({ username: "trinity" })));
    expect($('.stub-page[data-page="index"]')).not.toBeNull();
    expect(common_state(store)).toMatchObject({ currentPage: "index", pageProps: {}, pagesHistory: [] });
  });

  it("a page asked for while nobody is signed in (a link) still opens after the sign-in", async () => {
    const store = await mount_signed_in("my");
    await act(async () => store.dispatch(setUserInfo(undefined)));
    await act(async () => {
      store.dispatch(setPageProps({ username: "neo" }));
      store.dispatch(setPage({ page: "profile" }));
    });
    await act(async () => store.dispatch(setUserInfo({ username: "neo" })));
    await act(async () => vi.advanceTimersByTime(500));
    expect($('.stub-page[data-page="profile"]')).not.toBeNull();
  });

  it("after a resume or a network change the user is checked once; the server's 403 shows the sign-in page", async () => {
    let answer_me;
    const api = fake_adapter(({ url }) =>
      url.endsWith("users/me") ? new Promise((resolve) => (answer_me = resolve)) : { status: 403, data: {} },
    );
    const adapter = api_client.defaults.adapter;
    api_client.defaults.adapter = api;
    onTestFinished(() => (api_client.defaults.adapter = adapter));
    // The renewal users/me's 403 calls for is turned down: the session is over.
    const direct_adapter = direct_client.defaults.adapter;
    direct_client.defaults.adapter = fake_adapter(() => ({ status: 403, data: {} }));
    onTestFinished(() => (direct_client.defaults.adapter = direct_adapter));
    // A refresh token kept before the user is shown would start the user loading of start-up.
    document.cookie = "access=tok; max-age=100";
    await mount_signed_in("index");
    document.cookie = "refresh=ref; max-age=100";
    document.cookie = "refreshTime=1; max-age=100";
    const asked_me = () => api.sent.filter((r) => r.url.endsWith("users/me")).length;
    const at_start = asked_me();
    // Another request's 403 is its caller's: nothing is checked.
    await expect(api_client.get("folders/my")).rejects.toMatchObject({ response: { status: 403 } });
    expect(asked_me()).toBe(at_start);
    const listened = bridge.calls.find((c) => c.command === "plugin:event|listen" && c.args.event === "network://changed");
    const desktop_event = () => act(async () => bridge.deliver(listened.args.handler, { event: "network://changed", id: 1, payload: null }));
    await desktop_event();
    await desktop_event();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(asked_me()).toBe(at_start + 1);
    expect($(".navigation")).not.toBeNull();
    await act(async () => answer_me({ status: 403, data: {} }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect($(".auth_container")).not.toBeNull();
    expect(document.cookie).not.toContain("refresh=");
  });

  describe("the causes of a user check other than the desktop's, as App wires them", () => {
    // The REST client and the token calls answered by `token_answer`; users/me is left unanswered
    // so that the check stays the one under way.
    function fake_server(token_answer) {
      const api = fake_adapter(({ url }) => (url.endsWith("users/me") ? new Promise(() => {}) : { status: 200, data: [] }));
      const direct = fake_adapter(token_answer);
      const saved = [api_client.defaults.adapter, direct_client.defaults.adapter];
      api_client.defaults.adapter = api;
      direct_client.defaults.adapter = direct;
      onTestFinished(() => ([api_client.defaults.adapter, direct_client.defaults.adapter] = saved));
      return {
        asked_me: () => api.sent.filter((r) => r.url.endsWith("users/me")).length,
        token_calls: () => direct.sent.map((r) => r.url).filter((url) => url.includes("users/auth/")),
      };
    }

    it("a renewal the server turned down checks the user", async () => {
      const server = fake_server(() => ({ status: 403, data: {} }));
      document.cookie = "access=tok; max-age=100";
      await mount_signed_in("index");
      const at_start = server.asked_me();
      // The refresh token's marker has lapsed: the next request renews first, and is turned down.
      document.cookie = "refresh=ref; max-age=100";
      await act(async () => api_client.get("folders/my"));
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(server.token_calls()).toContainEqual(expect.stringMatching(/users\/auth\/refresh$/));
      expect(server.asked_me()).toBe(at_start + 1);
    });

    it("the events socket refused with a renewed token checks the user; the first refusal only renews", async () => {
      const server = fake_server(() => ({ status: 200, data: { accessToken: "acc-new" } }));
      document.cookie = "access=tok; max-age=100";
      await mount_signed_in("index");
      const connects = () => bridge.calls.filter((c) => c.command === "plugin:websocket|connect");
      // Every reconnection from here on is refused; the session can be renewed.
      document.cookie = "refresh=ref; max-age=100";
      document.cookie = "refreshTime=1; max-age=100";
      bridge_handlers["plugin:websocket|connect"] = () => {
        throw "HTTP error: 403 Forbidden";
      };
      const at_start = server.asked_me();
      const channel = Number(connects()[0].args.onMessage.split(":")[1]);
      await act(async () => bridge.deliver(channel, { id: 0, message: { type: "Close", data: { code: 1012, reason: "" } } }));
      const until_attempt = async (count) => {
        for (let s = 0; s < 120 && connects().length < count; s++) await act(() => vi.advanceTimersByTimeAsync(1_000));
        await act(() => vi.advanceTimersByTimeAsync(0));
        expect(connects()).toHaveLength(count);
      };
      await until_attempt(2);
      // The first refusal's renewal succeeded, which is nothing to check.
      expect(server.token_calls()).toEqual([expect.stringMatching(/users\/auth\/access$/)]);
      expect(server.asked_me()).toBe(at_start);
      await until_attempt(3);
      expect(server.asked_me()).toBe(at_start + 1);
    });
  });

  it("themes only the themed pages", async () => {
    const store = create_store();
    mount(store);
    await act(async () => {
      store.dispatch(setUserInfo({ username: "neo" }));
      store.dispatch(setTheme("light"));
    });
    expect(document.documentElement.className).toBe("theme-light");
    await act(async () => store.dispatch(setPage2({ page: "anime" })));
    expect(document.documentElement.className).toBe("theme-dark");
    await act(async () => store.dispatch(setPage2({ page: "index" })));
    expect(document.documentElement.className).toBe("theme-light");
    expect(localStorage.getItem("theme")).toBe("light");
  });

  it("the loading step completes after 500 ms", async () => {
    const store = create_store();
    mount(store);
    await act(async () => {
      store.dispatch(setUserInfo({ username: "neo" }));
      store.dispatch(setPage({ page: "search" }));
    });
    expect($(".loading_page")).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(499));
    expect($(".loading_page")).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect($('.stub-page[data-page="search"]')).not.toBeNull();
    expect(store.getState().common.common.pagesHistory).toHaveLength(1);
  });

  it("fullscreen hides the title bar; the player page has no sidebar", async () => {
    await mount_signed_in("player", { fullscreen: true });
    expect($(".titlebar")).toBeNull();
    expect($(".navigation")).toBeNull();
    expect($('.stub-page[data-page="player"]')).not.toBeNull();
  });

  it("the download indicator counts unfinished tasks and opens the downloads tab", async () => {
    const store = create_store();
    mount(store);
    await act(async () => {
      store.dispatch(addDownloadTask({ title: "a" }));
      store.dispatch(addDownloadTask({ title: "b" }));
    });
    expect($(".titlebar-downloads").textContent).toBe("Скачивание 2 серий...");
    await act(async () => store.dispatch(updateTaskStat({ title: "b", done: 3, all: 3 })));
    expect($(".titlebar-downloads").textContent).toBe("Скачивание 1 серии...");
    await click($(".titlebar-downloads"));
    expect(store.getState().common.common.pageProps).toEqual({ tab: "downloads" });
    expect(store.getState().common.common.currentPageLoading).toEqual({ page: "my" });
    await act(async () => store.dispatch(updateTaskStat({ title: "a", done: 1, all: 1 })));
    expect($(".titlebar-downloads")).toBeNull();
  });

  it("a page that throws while rendering leaves the title bar and sidebar; the home page is the way on", async () => {
    expect_render_errors();
    failing.page = "friends";
    await mount_signed_in("friends");
    expect($(".page_error").textContent).toBe("Не удалось показать страницуНа главную");
    expect($(".titlebar")).not.toBeNull();
    expect($(".navigation")).not.toBeNull();
    expect(console.log).toHaveBeenCalledWith("Ошибка отображения страницы:", expect.any(TypeError), expect.any(String));
    failing.page = null;
    await click($(".page_error_button"));
    await act(async () => vi.advanceTimersByTime(500));
    expect($(".page_error")).toBeNull();
    expect($('.stub-page[data-page="index"]')).not.toBeNull();
  });

  it("a page that fails in fullscreen: the way on leaves fullscreen, so the title bar is back", async () => {
    expect_render_errors();
    const store = await mount_signed_in("player", { fullscreen: true });
    failing.page = "player";
    // The player's next render (any state change) throws.
    await act(async () => store.dispatch(setTheme("light")));
    expect($(".titlebar")).toBeNull();
    await click($(".page_error_button"));
    expect(bridge.calls.find((c) => c.command === "plugin:window|set_fullscreen").args.value).toBe(false);
    expect($(".titlebar")).not.toBeNull();
    expect(store.getState().common.common.currentPageLoading).toEqual({ page: "index" });
  });

  it.each([
    ["windows", "browser"],
    ["linux", "passwd"],
  ])("the sign-in page on %s opens in mode %s", async (os, mode) => {
    globalThis.platform_info_global = { os_type: os };
    mount(create_store());
    expect($(".auth_container").dataset.authMode).toBe(mode);
  });
});
