// Test support for the catalogue pages: a rendered component with its own store, the native file
// commands over an in-memory folder, and the REST API answered from a route table.
import React from "react";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { Provider } from "react-redux";
import { afterEach, beforeEach, vi } from "vitest";
import { api_client } from "../api/api_client.js";
import { api_base_list } from "../config/hosts.js";
import { create_store } from "../store/create_store.js";
import { fake_adapter } from "./fake_http.js";
import { install_fake_bridge, json_file_handlers, remove_fake_bridge } from "./fake_bridge.js";
import { SESSION_USER_KEY } from "../storage/stored_keys.js";
import { owner_key } from "../storage/stored_keys.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const SITE = api_base_list[0];
// The user `mount` signs in unless told otherwise; the stored tokens count as confirmed for them.
const SIGNED_IN_ID = "u-1";

export function create_harness() {
  const files = new Map();
  const mounted = [];
  let routes = {};
  let bridge;

  const harness = {
    files,
    get bridge() {
      return bridge;
    },
    // routes: { "GET folders/my": reply | (record) => reply }, reply = {status, data} or null for
    // "no answer"; a path without a route answers 404.
    set_routes(table) {
      routes = table;
    },
    sent: () => api_client.defaults.adapter.sent.map((r) => `${r.method.toUpperCase()} ${r.url.slice(SITE.length)}`),
    file: (name) => (files.has(name) ? JSON.parse(files.get(name)) : undefined),
    // A per-user cache (file or local-storage entry) recorded as the signed-in user's.
    own(name) {
      localStorage.setItem(owner_key(name), SIGNED_IN_ID);
    },
    user_file(name, text) {
      files.set(name, text);
      harness.own(name);
    },
    start(extra_handlers = {}) {
      files.clear();
      localStorage.clear();
      localStorage.setItem(SESSION_USER_KEY, SIGNED_IN_ID);
      bridge = install_fake_bridge({
        "plugin:app|version": () => "1.3.0",
        ...json_file_handlers(files),
        update_rich_presence: () => null,
        ...extra_handlers,
      });
      api_client.defaults.adapter = fake_adapter(async (record) => {
        const path = record.url.startsWith(SITE) ? record.url.slice(SITE.length) : record.url;
        const key = `${record.method.toUpperCase()} ${path}`;
        const route = routes[key];
        if (route === undefined) return { status: 404, data: { message: `no route ${key}` } };
        return typeof route === "function" ? route(record) : route;
      });
    },
    mount(element, { store = create_store(), user = { id: SIGNED_IN_ID, username: "demo", level: 3 } } = {}) {
      const container = document.createElement("div");
      document.body.append(container);
      const root = createRoot(container);
      if (user) store.dispatch({ type: "common/setUserInfo", payload: user });
      act(() => root.render(<Provider store={store}>{element}</Provider>));
      mounted.push({ root, container });
      return {
        store,
        container,
        $: (selector) => container.querySelector(selector),
        $$: (selector) => [...container.querySelectorAll(selector)],
        texts: (selector) => [...container.querySelectorAll(selector)].map((e) => e.textContent),
        unmount: () => act(() => root.unmount()),
      };
    },
    stop() {
      for (const { root, container } of mounted.splice(0)) {
        try {
          act(() => root.unmount());
        } catch {
          // already unmounted by the test
        }
        container.remove();
      }
      remove_fake_bridge();
    },
  };
  return harness;
}

// Starts the harness before each test of the file with the console's log silenced, and stops it
// and restores every mock after each.
export function harness_per_test(harness) {
  beforeEach(() => {
    harness.start();
    vi.spyOn(console, "log").mockImplementation(() => {});
  });
  afterEach(() => {
    harness.stop();
    vi.restoreAllMocks();
  });
}

// Lets pending promises, timers of 0 ms and the renders they cause run (with real or fake timers).
export async function settle(rounds = 5) {
  for (let i = 0; i < rounds; i += 1) {
    await act(async () => {
      if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(0);
      else await new Promise((resolve) => setTimeout(resolve, 0));
    });
  }
}

export async function click(element, init = {}) {
  await act(async () => {
    element.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, ...init }));
  });
}

// Sets an input's value the way typing does, so that React's onChange runs.
export async function type_into(input, text) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  await act(async () => {
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

export const ok = (data) => ({ status: 200, data });

// A reply the test lets out when it chooses: `route` for the routes table, `release()` to answer.
export function held(reply) {
  let release;
  const promise = new Promise((resolve) => (release = () => resolve(reply)));
  return { route: () => promise, release: () => act(async () => release()) };
}
export const anime = (id, extra = {}) => ({
  id,
  titles: { russian: `Аниме ${id}` },
  poster: `https://127.0.0.1:27806/media/poster/${id}.png`,
  horizontal_poster: "",
  score: 8,
  rating: "pg_13",
  status: "released",
  ...extra,
});
