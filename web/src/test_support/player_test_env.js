import { act } from "react";
import { api_client } from "../api/api_client.js";
import { afterEach, beforeEach, vi } from "vitest";
import { FakeHls } from "./fake_hls.js";
import { render_page } from "./render_page.jsx";
import { install_fake_bridge, remove_fake_bridge } from "./fake_bridge.js";
import { load_engine_library } from "../playback/engine_library.js";

// The engine's chunk as a player page has it once open (it asks for it as it opens): loaded
// before any page starts an episode, so that each start runs when the page asks for it.
await load_engine_library();

// What a player page's test runs in: fake timers, a media element that never plays by itself,
// the native side answering the player's commands (and `handlers`), the REST API from `adapter`.
export function start_player_env(adapter, handlers = {}) {
  vi.useFakeTimers();
  FakeHls.reset();
  localStorage.clear();
  const original_adapter = api_client.defaults.adapter;
  api_client.defaults.adapter = adapter;
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
  const bridge = install_fake_bridge({
    "plugin:app|version": () => "1.3.0",
    update_rich_presence: () => null,
    write_json: () => null,
    read_json: () => {
      throw "Файл не найден";
    },
    ...handlers,
  });
  vi.spyOn(console, "log").mockImplementation(() => {});
  return {
    bridge,
    stop() {
      api_client.defaults.adapter = original_adapter;
      vi.useRealTimers();
      vi.restoreAllMocks();
      remove_fake_bridge();
    },
  };
}

// What a player page's tests do on the rendered page (`get_page()`, from render_page): find
// elements, let pending work of 0 ms run, click, press keys, and report a playback position as
// the media element's time updates do (from an element that has become playable).
export function player_page_actions(get_page) {
  const $ = (selector) => get_page().container.querySelector(selector);
  const video = () => $("video");
  return {
    $,
    $$: (selector) => [...get_page().container.querySelectorAll(selector)],
    video,
    settle: () => act(() => vi.advanceTimersByTimeAsync(0)),
    click: (element) => act(async () => element.dispatchEvent(new MouseEvent("click", { bubbles: true }))),
    key: (value) => act(async () => window.dispatchEvent(new KeyboardEvent("keyup", { key: value }))),
    async play_at(time, duration = 1420) {
      Object.defineProperty(video(), "duration", { value: duration, configurable: true });
      // A playing element has enough data and has been playable since its source loaded.
      if (video().readyState < 4) {
        Object.defineProperty(video(), "readyState", { value: 4, configurable: true });
        video().dispatchEvent(new Event("canplay"));
      }
      video().currentTime = time;
      await act(async () => video().ontimeupdate());
    },
  };
}

// A player page test file's per-test set-up: before each test a fresh environment answering the
// REST API from `adapter_for_test()` and the native side from `handlers`; after it, the page
// and the environment are taken away. show() renders a page and lets its first requests answer.
export function player_env_per_test(adapter_for_test, handlers) {
  let env = null;
  const player = {
    page: null,
    get bridge() {
      return env.bridge;
    },
    async show(store, element) {
      player.page = await render_page(store, element);
      await player.settle();
      await player.settle();
    },
    ...player_page_actions(() => player.page),
  };
  beforeEach(() => {
    env = start_player_env(adapter_for_test(), handlers);
  });
  afterEach(() => {
    player.page?.unmount();
    env.stop();
  });
  return player;
}
