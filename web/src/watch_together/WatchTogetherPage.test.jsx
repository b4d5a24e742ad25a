// @vitest-environment jsdom
import React, { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("hls.js", async () => ({ default: (await import("../test_support/fake_hls.js")).FakeHls }));

const { create_store } = await import("../store/create_store.js");
const common = await import("../store/common_slice.js");
const { fake_adapter } = await import("../test_support/fake_http.js");
const { player_env_per_test } = await import("../test_support/player_test_env.js");
const { hub_socket_url } = await import("./hub_rules.js");
const { WatchTogetherPage } = await import("./WatchTogetherPage.jsx");
const { WatchTogetherEnterPage } = await import("./WatchTogetherEnterPage.jsx");

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const ANIME = { id: 1, titles: { russian: "Стальной алхимик" } };
const dub = { title: "AniDUB", quals: [{ quality: 720 }] };
const subs = { title: "Subs", quals: [{ quality: 1080 }] };
const EPISODES = [
  { ID: 11, anime_id: 1, number: 1, translations: [dub, subs] },
  { ID: 12, anime_id: 1, number: 2, translations: [dub, subs] },
];

let server;
let store;
let frame_id;

function serve() {
  server = fake_adapter((request) => {
    const url = new URL(request.url);
    const path = url.pathname.slice(1);
    if (path === "episodes/anime/1/external") return { status: 200, data: EPISODES };
    if (path === "anime/ids") return { status: 200, data: url.searchParams.get("ids") === "77" ? [{ id: 77 }] : [] };
    const m = /^kodik\/additional\/1\/(\d+)$/.exec(path);
    if (m) {
      const t = url.searchParams.get("translation");
      return { status: 200, data: [{ quality: 720, src: `https://v/hls/1/${m[1]}/${t}.m3u8`, translation: t }] };
    }
    return { status: 200, data: [] };
  });
}

const player = player_env_per_test(
  () => {
    serve();
    return server;
  },
  {
    "plugin:websocket|connect": () => 9,
    "plugin:websocket|send": () => null,
  },
);
const { $, $$, video, settle, click, key, play_at } = player;
const state = () => store.getState().common.common;
const sent_frames = () =>
  player.bridge.calls.filter((c) => c.command === "plugin:websocket|send").map((c) => c.args.message.data);
const channel = () => Number(player.bridge.calls.find((c) => c.command === "plugin:websocket|connect").args.onMessage.split(":")[1]);
const deliver = (key_name, value) =>
  act(async () =>
    player.bridge.deliver(channel(), { id: frame_id++, message: { type: "Text", data: JSON.stringify({ key: key_name, value }) } }),
  );
const info = (owner, watch_data) => ({
  owner,
  users: [
    { username: "ann", watch_data },
    { username: "bob", watch_data: { is_paused: true, time: 0, episode: 1, anime_id: 1, translation: "AniDUB" } },
  ],
});

async function render(element, props = { id: 1, hubId: "K&1" }) {
  store = create_store();
  store.dispatch(common.setUserInfo({ username: "bob" }));
  store.dispatch(common.setCurrentAnime(ANIME));
  store.dispatch(common.setPageProps(props));
  await player.show(store, element);
}
const open = (props) => render(<WatchTogetherPage events_socket={{ current: null }} />, props);

beforeEach(() => {
  frame_id = 0;
});

describe("WatchTogetherPage", () => {
  it("joins the invited hub, shows '...' until a hub state names the owner, and the owner's own row", async () => {
    await open();
    const connect = player.bridge.calls.find((c) => c.command === "plugin:websocket|connect");
    expect(connect.args.url).toBe(hub_socket_url("K&1"));
    expect(connect.args.config.headers.map(([name]) => name)).toEqual(["authorization"]);
    expect($(".wt_page .video_container.video_container_wt")).not.toBe(null);
    expect($(".wt_owner_row").textContent).toBe("supervisor_accountПлеером управляет ...");
    await deliver("hub_info", info("ann", { is_paused: true, time: 0 }));
    expect($(".wt_owner_row").textContent).toContain("Плеером управляет ann");
    await deliver("hub_info", { ...info("bob", {}), owner: "bob" });
    expect($(".wt_owner_row")).toBe(null);
    expect($$(".bottom_row_part span").map((s) => s.textContent)).toContain("Озвучки");
  });

  it("a new hub's key is the time of opening, fixed for the page", async () => {
    vi.setSystemTime(1765800000123);
    await open({ id: 1 });
    expect(player.bridge.calls.find((c) => c.command === "plugin:websocket|connect").args.url).toBe(
      hub_socket_url("1765800000123"),
    );
    expect($(".wt_page").dataset.hub).toBe("1765800000123");
  });

  it("follows the owner: seek, pause, episode and translation, loading the sources once", async () => {
    await open();
    await play_at(5);
    const plays = video().play.mock.calls.length;
    await deliver("hub_info", info("ann", { is_paused: false, time: 300, episode: 1, translation: "AniDUB" }));
    await settle();
    expect(video().currentTime).toBe(300);
    expect(video().play.mock.calls.length).toBe(plays + 1);
    await deliver("hub_info", info("ann", { is_paused: true, time: 302, episode: 2, translation: "Subs" }));
    await settle();
    expect(state().currentEpisode.number).toBe(2);
    expect(state().currentTranslation.title).toBe("Subs");
    const loads = server.sent.filter((r) => new URL(r.url).pathname === "/kodik/additional/1/2");
    expect(loads.map((r) => new URL(r.url).searchParams.get("translation"))).toEqual(["Subs"]);
  });

  it("a silent playing owner's repeated state does not pull the follower back; a paused owner's does", async () => {
    await open();
    await play_at(5);
    const owner_at = (is_paused) => info("ann", { is_paused, time: 300, episode: 1, translation: "AniDUB" });
    await deliver("hub_info", owner_at(false));
    await settle();
    expect(video().currentTime).toBe(300);
    await play_at(306);
    await deliver("hub_info", owner_at(false));
    await settle();
    expect(video().currentTime).toBe(306);
    await deliver("hub_info", owner_at(true));
    await settle();
    expect(video().currentTime).toBe(300);
    video().currentTime = 320;
    await deliver("hub_info", owner_at(true));
    await settle();
    expect(video().currentTime).toBe(300);
  });

  it("pauses with the owner a video that plays while the player's state still says paused", async () => {
    await open();
    await play_at(5);
    // A play() under way: the element plays before any time update has told the player.
    Object.defineProperty(video(), "paused", { value: false, configurable: true });
    const pauses = video().pause.mock.calls.length;
    await deliver("hub_info", info("ann", { is_paused: true, time: 6, episode: 1, translation: "AniDUB" }));
    await settle();
    expect(video().pause.mock.calls.length).toBe(pauses + 1);
  });

  it("reports its own state every second once the position is above 0", async () => {
    await open();
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(sent_frames().filter((f) => f.includes("send_my_data"))).toEqual([]);
    await play_at(61.6);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(JSON.parse(sent_frames().at(-1))).toEqual({
      key: "send_my_data",
      value: {
        key: "K&1",
        watch_data: { is_paused: true, time: 62, episode: 1, anime_id: 1, translation: "AniDUB" },
      },
    });
  });

  it("chat: trimmed text is sent and not shown until it comes back; blanks send nothing; one message per ID", async () => {
    await open();
    const input = $(".wt_chat_input");
    const type = (value) =>
      act(async () => {
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        setter.call(input, value);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
    await type("   ");
    await click($(".wt_chat_send"));
    expect(sent_frames()).toEqual([]);
    expect(input.value).toBe("   ");
    await type("  привет ");
    await act(async () => input.dispatchEvent(new KeyboardEvent("keyup", { key: "Enter", bubbles: true })));
    expect(sent_frames()).toEqual(['{"key":"send_chat_message","value":{"hub_key":"K&1","text":"привет"}}']);
    expect(input.value).toBe("");
    expect($$(".wt_chat_message")).toEqual([]);
    await deliver("hub_message", { ID: "m1", user_name: "bob", text: "привет" });
    await deliver("hub_message", { ID: "m2", user_name: "ann", text: "да" });
    await deliver("hub_message", { ID: "m1", user_name: "bob", text: "привет!" });
    expect($$(".wt_chat_message").map((m) => m.textContent)).toEqual(["annда", "bobпривет!"]);
  });

  it("player keys show the controls but do nothing else while the chat input has the focus", async () => {
    await open();
    await play_at(5);
    const plays = video().play.mock.calls.length;
    await act(async () => $(".wt_chat_input").dispatchEvent(new FocusEvent("focusin", { bubbles: true })));
    await key(" ");
    expect(video().play.mock.calls.length).toBe(plays);
    await act(async () => $(".wt_chat_input").dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    await key(" ");
    expect(video().play.mock.calls.length).toBe(plays + 1);
  });

  it("members: owner tag, clock, episode, translation and pause; the invite goes to the clipboard", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await open();
    await deliver("hub_info", info("ann", { is_paused: false, time: 75, episode: 3, translation: "AniDUB" }));
    await click($$(".wt_tabs_tab")[1]);
    expect($(".wt_tabs_tab.active").textContent).toBe("Участники");
    expect($$(".wt_member").map((m) => m.textContent)).toEqual([
      "Создательann 01:153 эп, AniDUB",
      "bob 00:001 эп, AniDUB, на паузе",
    ]);
    await click($(".wt_invite_button"));
    expect(writeText).toHaveBeenCalledWith("https://127.0.0.1:27804/watch_together/1?hub=K%261");
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    writeText.mockImplementation(() => Promise.reject(new Error("denied")));
    await click($(".wt_invite_button"));
    await settle();
    expect(alert).toHaveBeenCalledWith("Ошибка!");
  });
});

describe("WatchTogetherPage and what the hub sends", () => {
  it("frames of the wrong shape are dropped and logged; the page stays and later frames show", async () => {
    await open();
    await deliver("hub_message", null);
    await deliver("hub_message", { ID: "m0", text: { html: "<b>" } });
    await deliver("hub_info", { owner: "ann" });
    await deliver("hub_info", null);
    expect($(".wt_page")).not.toBe(null);
    expect($(".wt_owner_row").textContent).toContain("Плеером управляет ...");
    const drops = console.log.mock.calls.filter((c) => c[0] === "Кадр хаба не подходит, отброшен:");
    expect(drops.map((c) => c[1])).toEqual([null, { ID: "m0", text: { html: "<b>" } }, { owner: "ann" }, null]);
    await deliver("hub_message", { ID: "m1", user_name: "ann", text: "привет" });
    await deliver("hub_info", info("ann", { is_paused: true, time: 0 }));
    expect($$(".wt_chat_message").map((m) => m.textContent)).toEqual(["annпривет"]);
    expect($(".wt_owner_row").textContent).toContain("Плеером управляет ann");
  });

  it("members show only what they have reported", async () => {
    await open();
    await deliver("hub_info", {
      owner: "ann",
      users: [
        { username: "ann" },
        { username: "bob", watch_data: { is_paused: true, time: 5, episode: 2 } },
        { username: "cat", watch_data: { is_paused: false, time: 0, episode: 0, anime_id: 0, translation: "" } },
      ],
    });
    await click($$(".wt_tabs_tab")[1]);
    expect($$(".wt_member").map((m) => m.textContent)).toEqual([
      "Создательann 00:00",
      "bob 00:052 эп, на паузе",
      "cat 00:00",
    ]);
  });

  it("a closed page follows no one: frames that arrive before the Close has gone out do nothing", async () => {
    await open();
    await play_at(5);
    const before = { episode: state().currentEpisode, translation: state().currentTranslation };
    player.page.unmount();
    player.page = null;
    const logged = console.log.mock.calls.length;
    await deliver("hub_info", info("ann", { is_paused: false, time: 300, episode: 2, translation: "Subs" }));
    await deliver("hub_message", { ID: "m1", user_name: "ann", text: "привет" });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect({ episode: state().currentEpisode, translation: state().currentTranslation }).toEqual(before);
    expect(console.log.mock.calls.slice(logged).filter((c) => c[0] === "wt2")).toEqual([]);
    expect(sent_frames().at(-1)).toEqual({ code: 1000, reason: "Disconnected by client" });
  });
});

describe("WatchTogetherEnterPage", () => {
  const enter = async (text) => {
    await render(<WatchTogetherEnterPage />, {});
    const input = $(".wt_enter_input");
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await click($(".wt_enter_button"));
    await settle();
  };

  it.each([
    ["an invite with a hub", "x/watch_together/77?hub=K", { id: 77, hubId: "K" }, 77],
    ["an invite without a hub", "x/watch_together/77", { id: 77, hubId: undefined }, 77],
    ["an invite with an encoded key", "x/watch_together/77?hub=K%261%20%D0%AF", { id: 77, hubId: "K&1 Я" }, 77],
    ["an id that names no anime", "watch_together/5", { id: 0, hubId: undefined }, undefined],
  ])("%s opens the hub page", async (_, text, props, anime_id) => {
    await enter(text);
    expect(state().pageProps).toEqual(props);
    expect(state().currentAnime?.id).toBe(anime_id);
    expect(state().currentPageLoading).toEqual({ page: "watch-together" });
  });

  it("a text without watch_together/ asks nothing", async () => {
    await enter("https://x/anime/77?hub=K");
    expect(server.sent.filter((r) => r.url.includes("anime/ids"))).toEqual([]);
  });
});
