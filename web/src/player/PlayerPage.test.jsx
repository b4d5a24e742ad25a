// @vitest-environment jsdom
import React, { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { FakeHls } from "../test_support/fake_hls.js";

vi.mock("hls.js", async () => ({ default: (await import("../test_support/fake_hls.js")).FakeHls }));

const { create_store } = await import("../store/create_store.js");
const common = await import("../store/common_slice.js");
const { fake_adapter } = await import("../test_support/fake_http.js");
const { player_env_per_test } = await import("../test_support/player_test_env.js");
const { render_page } = await import("../test_support/render_page.jsx");
const { PlayerPage, discord_details } = await import("./PlayerPage.jsx");

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const ANIME = { id: 1, titles: { russian: "Стальной алхимик: Братство" }, uhd: false };
const both = [{ title: "AniDUB", quals: [{ quality: 720 }, { quality: 1080 }] }];
const EPISODES = [
  { ID: 14, anime_id: 1, number: 4, translations: both },
  { ID: 15, anime_id: 1, number: 5, translations: both },
  { ID: 16, anime_id: 1, number: 6, translations: both },
  { ID: 17, anime_id: 1, number: 7, translations: [{ title: "Other", quals: [] }] },
];
const hls = (episode, quality) => `https://127.0.0.1:27808/hls/1/${episode}/${quality}/index.m3u8`;

let server;
let store;
// Paths whose replies wait for the promise set here.
const held = new Map();

function serve() {
  held.clear();
  server = fake_adapter(async (request) => {
    const path = new URL(request.url).pathname.slice(1);
    await held.get(path);
    if (path === "episodes/anime/1/external") return { status: 200, data: EPISODES };
    let m = /^kodik\/additional\/1\/(\d+)$/.exec(path);
    if (m && new URL(request.url).searchParams.get("translation") !== "AniDUB") {
      return { status: 200, data: [] };
    }
    if (m) {
      return {
        status: 200,
        data: [720, 1080].map((q) => ({ quality: q, src: hls(m[1], q), uploader: "u", translation: "AniDUB" })),
      };
    }
    m = /^skips\/find\/1\/(\d+)$/.exec(path);
    if (m) {
      return {
        status: 200,
        data: [
          { id: 1, from: 60, to: 150, momentType: "опенинг", translation: "AniDUB", moderated: true },
          { id: 2, from: 1300, to: 1380, momentType: "эндинг", translation: "AniDUB", moderated: false },
        ],
      };
    }
    if (path.startsWith("videos/sources/")) return { status: 200, data: [] };
    return { status: 200, data: {} };
  });
}

const sent = (path) => server.sent.filter((r) => new URL(r.url).pathname === `/${path}`);
const player = player_env_per_test(
  () => {
    serve();
    return server;
  },
  {
    "plugin:window|unmaximize": () => null,
    "plugin:window|set_fullscreen": () => null,
  },
);
const { $, $$, video, settle, click, key, play_at } = player;
const state = () => store.getState().common.common;
const engine = () => FakeHls.instances[0];

async function open(watch_save) {
  store = create_store();
  store.dispatch(common.setCurrentAnime(ANIME));
  store.dispatch(common.setPageProps({ id: 1, watch_save }));
  const slot = { current: { send: vi.fn(() => Promise.resolve()) } };
  await player.show(store, <PlayerPage wsRef={slot} />);
  return slot;
}


describe("choosing and starting", () => {
  it("a save of episode 5 at 754.6 s starts it at 755, also after a quality switch and coming back", async () => {
    await open({ animeId: 1, episode: 5, time: 754.6 });
    expect(state().currentEpisode.number).toBe(5);
    expect(state().currentTranslation.title).toBe("AniDUB");
    expect(state().currentQualities.map((s) => s.quality)).toEqual([1080, 720]);
    expect(engine().loads).toEqual([{ src: hls(5, 1080), startPosition: 755 }]);

    await act(async () => store.dispatch(common.setCurrentQuality(state().currentQualities[1])));
    expect(engine().loads.at(-1)).toEqual({ src: hls(5, 720), startPosition: 755 });

    await click($(".next_episode"));
    await settle();
    expect(state().currentEpisode.number).toBe(6);
    expect(engine().loads.at(-1)).toEqual({ src: hls(6, 1080), startPosition: 0 });

    await act(async () => store.dispatch(common.setCurrentEpisode(EPISODES[1])));
    await settle();
    expect(engine().loads.at(-1)).toEqual({ src: hls(5, 1080), startPosition: 755 });
    expect(FakeHls.instances).toHaveLength(1);
  });

  it("a save of another anime plays the first episode from 0", async () => {
    await open({ animeId: 2, episode: 5, time: 754.6 });
    expect(state().currentEpisode.number).toBe(4);
    expect(engine().loads).toEqual([{ src: hls(4, 1080), startPosition: 0 }]);
  });

  it("a quality left in the store by an earlier visit is not started", async () => {
    store = create_store();
    const stale = { quality: 480, src: "https://127.0.0.1:27808/old/index.m3u8" };
    server = fake_adapter(() => ({ status: 404, data: {} }));
      store.dispatch(common.setCurrentQuality(stale));
    player.page = await render_page(store, <PlayerPage wsRef={{ current: null }} />);
    await settle();
    expect(FakeHls.instances).toHaveLength(0);
  });

  it("starting a source cancels the running download of the same episode, translation and quality", async () => {
    await open(undefined);
    expect(store.getState().videos.videos.tasksToCancel).toEqual([
      { title: "Стальной алхимик 4 эп. в AniDUB (1080p)", src: "" },
    ]);
  });

  it("sets the Discord activity; details are cut to 32 characters and marked for 4K", async () => {
    await open(undefined);
    const call = player.bridge.calls.find((c) => c.command === "update_rich_presence");
    expect(call.args).toMatchObject({
      details: "Смотрит Стальной алхимик: Братство",
      stateText: "4 серия (AniDUB)",
    });
    const long = { titles: { russian: "А".repeat(40) }, uhd: true };
    expect(discord_details(long)).toBe(`Смотрит ${"А".repeat(32)} в 4К`);
  });

  it("a translation without a playable source shows the not-found message", async () => {
    await open(undefined);
    await act(async () => store.dispatch(common.setCurrentEpisode(EPISODES[3])));
    await act(async () => store.dispatch(common.setCurrentTranslation(EPISODES[3].translations[0])));
    await settle();
    expect(state().currentQuality).toBeUndefined();
    expect($(".player_alert").textContent).toBe(
      "Видеоматериал не найден. Попробуйте сменить серию или озвучку.",
    );
  });

  it.each([
    ["another episode", () => store.dispatch(common.setCurrentEpisode(EPISODES[2]))],
    [
      "leaving the page",
      () => {
        player.page.unmount();
        player.page = null;
      },
    ],
  ])("a source list that arrives after %s is dropped", async (_, change) => {
    await open(undefined);
    let release;
    held.set("kodik/additional/1/5", new Promise((resolve) => (release = resolve)));
    await act(async () => store.dispatch(common.setCurrentEpisode(EPISODES[1])));
    await act(async () => change());
    await settle();
    const before = { qualities: state().currentQualities, loads: [...engine().loads] };
    await act(async () => release());
    await settle();
    expect(sent("kodik/additional/1/5")).toHaveLength(1);
    expect(state().currentQualities).toBe(before.qualities);
    expect(engine().loads).toEqual(before.loads);
  });

  it("the next-episode button reads last when the next episode lacks the translation", async () => {
    await open({ animeId: 1, episode: 6, time: 0 });
    expect($(".next_episode").textContent).toBe("Эта серия - последняя");
    await click($(".next_episode"));
    expect(state().currentEpisode.number).toBe(6);
  });
});

describe("progress", () => {
  it("saves every 14,100 ms in whole seconds once the time is above 0, and reports on the socket", async () => {
    const slot = await open(undefined);
    await act(() => vi.advanceTimersByTimeAsync(14100));
    expect(sent("episodes/saves/save")).toHaveLength(0);
    await play_at(61.6, 1419.5);
    await act(() => vi.advanceTimersByTimeAsync(14099));
    expect(sent("episodes/saves/save")).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(sent("episodes/saves/save").map((r) => r.data)).toEqual([
      { anime_id: 1, number: 4, translation: "AniDUB", time: 62, duration: 1420 },
    ]);
    expect(JSON.parse(slot.current.send.mock.calls[0][0])).toEqual({
      key: "send_watch_data",
      value: {
        anime_id: 1,
        episode: 4,
        translation: "AniDUB",
        time: 62,
        agent: "Desktop App",
        anime_title: "Стальной алхимик: Братство",
      },
    });
    await act(() => vi.advanceTimersByTimeAsync(14100));
    expect(sent("episodes/saves/save")).toHaveLength(2);
  });
});

describe("keys and controls", () => {
  it("arrows seek within the episode; volume keys step from the stored volume", async () => {
    await open(undefined);
    await play_at(6);
    await key("ArrowLeft");
    expect(video().currentTime).toBe(0);
    await play_at(1415, 1420);
    await key("ArrowRight");
    expect(video().currentTime).toBe(1420);
    localStorage.setItem("volume", "98");
    await key("ArrowUp");
    expect(localStorage.getItem("volume")).toBe("100");
    await key("ArrowDown");
    expect(localStorage.getItem("volume")).toBe("95");
    await key("m");
    expect(video().volume).toBe(0);
  });

  it("the big replay button at 6 s seeks to 0", async () => {
    await open(undefined);
    await play_at(6);
    await click($(".f_ui_btn_big"));
    expect(video().currentTime).toBe(0);
  });

  it("F with Shift and the Cyrillic а toggle fullscreen; escape outside fullscreen only shows the controls", async () => {
    await open(undefined);
    const window_calls = () => player.bridge.calls.filter((c) => c.command.startsWith("plugin:window|"));
    await key("Escape");
    expect(window_calls()).toEqual([]);
    await key("F");
    expect(window_calls().map((c) => [c.command, c.args])).toEqual([
      ["plugin:window|unmaximize", { label: "main" }],
      ["plugin:window|set_fullscreen", { label: "main", value: true }],
    ]);
    expect(state().fullscreen).toBe(true);
    await key("а");
    expect(window_calls().at(-1).args).toEqual({ label: "main", value: false });
    expect(state().fullscreen).toBe(false);
  });

  it("the settings button closes an open panel instead of showing the menu", async () => {
    await open(undefined);
    await click($(".settings_button"));
    expect($(".settings.video_obj").className).toBe("settings video_obj");
    await click([...$$(".video_obj_content .button")].find((b) => b.textContent.endsWith("Качество")));
    expect($(".settings.video_obj").className).toBe("settings video_obj quality");
    expect($$(".qua_button").map((b) => b.className)).toEqual([
      "qua_button button active",
      "qua_button button",
    ]);
    await click($(".settings_button"));
    expect($(".settings.video_obj")).toBeNull();
  });

  it("with skips_category none no highlight is drawn; all shows unmoderated segments too", async () => {
    localStorage.setItem("skips_category", "none");
    await open(undefined);
    expect($$(".ui_timeline_highlight")).toHaveLength(0);
    player.page.unmount();
    localStorage.setItem("skips_category", "all");
    await open(undefined);
    expect($$(".ui_timeline_highlight")).toHaveLength(2);
  });
});
