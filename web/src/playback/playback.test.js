// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHls } from "../test_support/fake_hls.js";

vi.mock("hls.js", async () => ({ default: (await import("../test_support/fake_hls.js")).FakeHls }));

const { CachedFragmentLoader } = await import("../downloads/CachedFragmentLoader.js");
const { install_fake_bridge, remove_fake_bridge } = await import("../test_support/fake_bridge.js");
const { create_player_model } = await import("./player_state.js");
const playback = await import("./playback.js");
// The engine's chunk as the player page loads it when it opens; the first describe block below
// starts without it.
const { load_engine_library } = await import("./engine_library.js");
const { stalled_seek_target } = await import("./seek_watchdog.js");
const { engine_config } = await import("./engine_config.js");
const { start_playback, on_player_error, on_time_update, seek_to, set_volume, release_player } =
  playback;

function fake_video() {
  const video = document.createElement("video");
  video.play = vi.fn(() => Promise.resolve());
  video.pause = vi.fn();
  Object.defineProperty(video, "paused", { value: true, writable: true, configurable: true });
  return video;
}

function make_page(video = fake_video()) {
  const dispatched = [];
  return {
    video: { current: video },
    engine: { current: null },
    ticker: { current: null },
    dispatch: (action) => dispatched.push(action),
    model: create_player_model(),
    dispatched,
    messages: () => dispatched.filter((a) => a.type === "common/setPlayerMessage").map((a) => a.payload),
  };
}

let page;
beforeEach(() => {
  FakeHls.reset();
  localStorage.clear();
  install_fake_bridge({ write_json: () => null });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  page = make_page();
});
afterEach(() => {
  release_player(page);
  vi.useRealTimers();
  vi.restoreAllMocks();
  remove_fake_bridge();
});

const HLS = "https://127.0.0.1:27808/hls/1/5/720/index.m3u8";
const HLS2 = "https://127.0.0.1:27808/hls/1/5/1080/index.m3u8";
const MP4 = "https://127.0.0.1:27808/mp4/1/5/480.mp4";

describe("the engine's chunk", () => {
  // A module graph of its own, in which the chunk has not loaded yet.
  async function fresh_playback() {
    vi.resetModules();
    return import("./playback.js");
  }

  it("the first start waits for the chunk; a later start meanwhile replaces it", async () => {
    const fresh = await fresh_playback();
    fresh.start_playback(HLS, page, { animeId: 1, episode: 5, time: 10 });
    fresh.start_playback(HLS2, page, undefined);
    expect(FakeHls.instances).toHaveLength(0);
    await vi.waitFor(() => expect(FakeHls.instances).toHaveLength(1));
    expect(FakeHls.instances[0].loads).toEqual([{ src: HLS2, startPosition: 0 }]);
    fresh.release_player(page);
  });

  it("a player closed or stopped before the chunk has loaded starts nothing", async () => {
    for (const end of ["release_player", "stop_playback"]) {
      FakeHls.reset();
      const fresh = await fresh_playback();
      fresh.start_playback(HLS, page, undefined);
      fresh[end](page);
      await (await import("./engine_library.js")).load_engine_library();
      await new Promise((r) => setTimeout(r, 0));
      expect(FakeHls.instances, end).toHaveLength(0);
    }
  });
});

await load_engine_library();

describe("start_playback", () => {
  it("creates one engine with the exact configuration", () => {
    start_playback(HLS, page, { animeId: 1, episode: 5, time: 754.6 });
    expect(FakeHls.instances).toHaveLength(1);
    const { config } = FakeHls.instances[0];
    expect(config).toEqual(engine_config(755));
    expect(config).toMatchObject({ startPosition: 755, loader: CachedFragmentLoader });
  });

  it("a saved episode starts at the save again on a quality switch; another episode at 0", () => {
    const save = { animeId: 1, episode: 5, time: 754.6 };
    start_playback(HLS, page, save);
    start_playback(HLS2, page, save);
    start_playback(HLS, page, undefined);
    const engine = FakeHls.instances[0];
    expect(FakeHls.instances).toHaveLength(1);
    expect(engine.loads).toEqual([
      { src: HLS, startPosition: 755 },
      { src: HLS2, startPosition: 755 },
      { src: HLS, startPosition: 0 },
    ]);
    expect(engine.media).toBe(page.video.current);
    expect(engine.calls).toEqual([
      "loadSource", "attachMedia",
      "detachMedia", "loadSource", "attachMedia",
      "detachMedia", "loadSource", "attachMedia",
    ]);
  });

  it("an mp4 never reaches the engine and plays from the start", () => {
    start_playback(HLS, page, undefined);
    start_playback(MP4, page, { time: 300 });
    const engine = FakeHls.instances[0];
    expect(engine.loads).toHaveLength(1);
    expect(engine.media).toBeNull();
    expect(page.video.current.getAttribute("src")).toBe(MP4);
    expect(page.video.current.currentTime).toBe(0);
  });

  it.each([
    ["", "Видеоматериал не найден. Попробуйте сменить серию или озвучку."],
    [undefined, "Видеоматериал не найден. Попробуйте сменить серию или озвучку."],
    ["only_auth", "Видеоматериал доступен только для зарегистрированных пользователей."],
  ])("source %s shows a message and starts nothing", (src, message) => {
    start_playback(src, page, undefined);
    expect(page.messages()).toEqual([message]);
    expect(FakeHls.instances).toHaveLength(0);
    expect(page.ticker.current).toBeNull();
  });

  it("without hls.js support a natively playable element takes the playlist", () => {
    FakeHls.supported = false;
    page.video.current.canPlayType = () => "maybe";
    start_playback(HLS, page, undefined);
    expect(FakeHls.instances).toHaveLength(0);
    expect(page.video.current.getAttribute("src")).toBe(HLS);
  });

  it("applies the stored volume, plays, and the element's events drive the state", async () => {
    localStorage.setItem("volume", "40");
    start_playback(HLS, page, undefined);
    const video = page.video.current;
    expect(video.volume).toBeCloseTo(0.4);
    await vi.waitFor(() => expect(page.model.live.paused).toBe(false));
    expect(video.play).toHaveBeenCalledOnce();
    video.onwaiting();
    expect(page.model.live.buffering).toBe(true);
    video.onplaying();
    expect(page.model.live.buffering).toBe(false);
    expect(page.messages()).toEqual([""]);
    FakeHls.instances[0].emit("hlsFragLoading", { targetBufferTime: 12.5 });
    expect(page.model.live.bufferTarget).toBe(12.5);
    FakeHls.instances[0].emit("hlsFragLoading", {});
    expect(page.model.live.bufferTarget).toBe(0);
  });

  it("a refused play() is ignored and leaves the player paused", async () => {
    const refusals = [];
    const play = vi.fn(() => {
      refusals.push(Promise.reject(new Error("NotAllowedError")));
      return refusals.at(-1);
    });
    page.video.current.play = play;
    start_playback(HLS, page, undefined);
    FakeHls.instances[0].emit("hlsMediaAttached", {});
    // Once from the start, once when the engine has the element.
    await vi.waitFor(() => expect(play).toHaveBeenCalledTimes(2));
    await Promise.allSettled(refusals);
    // The handlers of the refusals run on promises only: one turn of the event loop runs them.
    await new Promise((r) => setTimeout(r, 0));
    expect(page.model.live.paused).toBe(true);
  });
});

describe("engine errors", () => {
  const engine = () => FakeHls.instances[0];
  beforeEach(() => start_playback(HLS, page, undefined));

  it("a fatal network error shows the network message", () => {
    on_player_error(page, { fatal: true, type: "networkError", details: "manifestLoadError" });
    expect(page.messages()).toEqual(["Произошла ошибка сети."]);
    expect(engine().recoverMediaError).not.toHaveBeenCalled();
  });

  it("two fatal media errors recover twice, also after several starts", () => {
    start_playback(HLS2, page, undefined);
    on_player_error(page, { fatal: true, type: "mediaError" });
    on_player_error(page, { fatal: true, type: "mediaError" });
    expect(engine().recoverMediaError).toHaveBeenCalledTimes(2);
    expect(page.messages()).toEqual(["Произошла ошибка загрузки.", "Произошла ошибка загрузки."]);
  });

  it("another fatal error destroys the engine; the next start makes a new one", () => {
    on_player_error(page, { fatal: true, type: "otherError" });
    expect(engine().destroy).toHaveBeenCalled();
    expect(page.engine.current).toBeNull();
    start_playback(HLS, page, undefined);
    expect(FakeHls.instances).toHaveLength(2);
  });

  it("a buffer-full error clears the buffer 500 ms later and loads again", async () => {
    vi.useFakeTimers();
    const buffer = { abort: vi.fn(), remove: vi.fn() };
    engine().bufferController = { mediaSource: { sourceBuffers: [buffer], duration: 20 } };
    on_player_error(page, { fatal: false, type: "mediaError", details: "bufferFullError" });
    expect(console.warn).toHaveBeenCalledWith("Buffer full error encountered, attempting to recover");
    expect(engine().stopLoad).toHaveBeenCalled();
    expect(buffer.remove).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(500);
    expect(buffer.abort).toHaveBeenCalled();
    expect(buffer.remove).toHaveBeenCalledWith(0, 20);
    expect(engine().startLoad).toHaveBeenCalled();
    expect(console.log).toHaveBeenCalledWith("Buffer successfully cleared");
  });

  it("other non-fatal errors change nothing; logged URLs lose their query", () => {
    on_player_error(page, { fatal: false, type: "networkError", details: "fragLoadError", url: "https://v/seg.ts?token=secret" });
    expect(page.messages()).toEqual([]);
    expect(JSON.stringify(console.log.mock.calls)).not.toContain("secret");
  });
});

describe("page operations and the controls ticker", () => {
  it("seek_to rounds and keeps within 0 and the duration, 0 included", () => {
    page.model.set({ duration: 20.02 });
    const video = page.video.current;
    // An element that plays.
    Object.defineProperty(video, "readyState", { value: 4, configurable: true });
    seek_to(page, 6.4);
    expect(video.currentTime).toBe(6);
    seek_to(page, 6 - 10);
    expect(video.currentTime).toBe(0);
    seek_to(page, 99);
    expect(page.model.live.time).toBeCloseTo(20.02);
    seek_to(page, "5");
    expect(page.model.live.time).toBeCloseTo(20.02);
  });

  it("set_volume keeps 0 to 100, stores it and sets the element", () => {
    set_volume(page, 103);
    expect(localStorage.getItem("volume")).toBe("100");
    expect(page.video.current.volume).toBe(1);
    set_volume(page, -4);
    expect(page.model.live.volume).toBe(0);
    set_volume(page, 37.5);
    expect(localStorage.getItem("volume")).toBe("37.5");
  });

  it("the controls fade after 2.5 s of playback and stay while paused", async () => {
    vi.useFakeTimers();
    start_playback(HLS, page, undefined);
    await vi.advanceTimersByTimeAsync(0);
    expect(page.model.live.paused).toBe(false);
    await vi.advanceTimersByTimeAsync(2240);
    expect(page.model.live.countdown).toBeGreaterThanOrEqual(1);
    await vi.advanceTimersByTimeAsync(260);
    expect(page.model.live.countdown).toBe(0);
    page.model.set({ paused: true });
    await vi.advanceTimersByTimeAsync(10);
    expect(page.model.live.countdown).toBe(10);
    await vi.advanceTimersByTimeAsync(60000);
    expect(page.model.live.countdown).toBe(10);
  });

  it("on_time_update copies the element's time, duration and paused flag", () => {
    const video = page.video.current;
    Object.defineProperty(video, "duration", { value: 1420, configurable: true });
    video.currentTime = 33;
    video.paused = false;
    on_time_update(page);
    expect(page.model.live).toMatchObject({ time: 33, duration: 1420, paused: false });
  });
});

describe("seeks while the element prerolls", () => {
  // The element's seeking flag and readyState as the test sets them; every seek it gets is kept.
  function media(video) {
    const state = { seeking: false, ready: 0, time: 0, seeks: [] };
    Object.defineProperty(video, "seeking", { get: () => state.seeking, configurable: true });
    Object.defineProperty(video, "readyState", { get: () => state.ready, configurable: true });
    Object.defineProperty(video, "currentTime", {
      get: () => state.time,
      set: (t) => {
        state.seeks.push(t);
        state.time = t;
      },
      configurable: true,
    });
    return state;
  }
  const fire = (video, type) => video.dispatchEvent(new Event(type));
  beforeEach(() => page.model.set({ duration: 20 }));

  it("a follow before the source and during the start waits, the latest wins, and goes out when playable", () => {
    const video = page.video.current;
    const state = media(video);
    // Before the source: the element would keep it as its start position and seek there itself.
    seek_to(page, 11);
    start_playback(HLS, page, undefined);
    fire(video, "loadstart");
    Object.assign(state, { seeking: true, ready: 1 });
    seek_to(page, 15);
    seek_to(page, 9);
    expect(state.seeks).toEqual([]);
    expect(page.model.live.time).toBe(9);
    Object.assign(state, { seeking: false, ready: 4 });
    fire(video, "seeked");
    expect(state.seeks).toEqual([9]);
    fire(video, "canplay");
    expect(state.seeks).toEqual([9]);
  });

  it("canplay during a seek sends what waits; from then on a seek during a seek goes straight", () => {
    const video = page.video.current;
    const state = media(video);
    start_playback(HLS, page, undefined);
    Object.assign(state, { seeking: true, ready: 1 });
    seek_to(page, 12);
    expect(state.seeks).toEqual([]);
    fire(video, "canplay");
    expect(state.seeks).toEqual([12]);
    // Played, then seeking again, even below current data: ordinary seeks.
    Object.assign(state, { seeking: true, ready: 1 });
    seek_to(page, 4);
    seek_to(page, 6);
    expect(state.seeks).toEqual([12, 4, 6]);
  });

  it("a position waits across the source's start; 0 at an episode's load is not sent; a closed page stops", () => {
    const video = page.video.current;
    const state = media(video);
    seek_to(page, 0);
    start_playback(HLS, page, undefined);
    fire(video, "emptied");
    fire(video, "loadstart");
    Object.assign(state, { ready: 4 });
    fire(video, "canplay");
    expect(state.seeks).toEqual([]);
    seek_to(page, 12);
    fire(video, "emptied");
    fire(video, "loadstart");
    Object.assign(state, { ready: 1 });
    seek_to(page, 14);
    expect(state.seeks).toEqual([12]);
    release_player(page);
    Object.assign(state, { ready: 4 });
    fire(video, "canplay");
    expect(state.seeks).toEqual([12]);
  });

  // The element's load starts as the source is set: from then on it has no data (readyState 0),
  // while its emptied and loadstart come only later, from the event loop.
  it.each([
    ["another playlist", HLS2],
    ["a file", MP4],
  ])("a seek right after %s on the same element waits for the new source's preroll", (_, src) => {
    page.model.set({ duration: 1420 });
    const video = page.video.current;
    const state = media(video);
    start_playback(HLS, page, undefined);
    Object.assign(state, { ready: 4 });
    fire(video, "canplay");
    seek_to(page, 30);
    expect(state.seeks).toEqual([30]);
    start_playback(src, page, undefined);
    Object.assign(state, { ready: 0, time: 0 });
    seek_to(page, 300);
    expect(state.seeks).toEqual([30]);
    fire(video, "emptied");
    fire(video, "loadstart");
    Object.assign(state, { ready: 1 });
    fire(video, "seeked");
    expect(state.seeks).toEqual([30]);
    Object.assign(state, { ready: 4 });
    fire(video, "canplay");
    expect(state.seeks).toEqual([30, 300]);
  });

  it("pause and play go to a prerolling element at once", () => {
    const video = page.video.current;
    const state = media(video);
    start_playback(HLS, page, undefined);
    Object.assign(state, { seeking: true, ready: 1 });
    seek_to(page, 12);
    playback.pause_video(page);
    expect(video.pause).toHaveBeenCalledOnce();
    expect(state.seeks).toEqual([]);
  });
});

describe("stalled seeks", () => {
  // The element as the watchdog sees it; `seeking` and the buffered ranges change under the test.
  // Unless `prerolling`, its source has been playable (canplay has fired since it loaded).
  // Its readyState: data ahead once it has played (a seek whose pipeline got stuck with the data
  // there), metadata only while it prerolls, unless `ready` says otherwise.
  function stalled_video(video, { time, ranges, prerolling = false, ready = prerolling ? 1 : 4 }) {
    const state = { seeking: true, ranges, targets: [] };
    Object.defineProperty(video, "readyState", { get: () => ready, configurable: true });
    if (!prerolling) video.dispatchEvent(new Event("canplay"));
    Object.defineProperty(video, "seeking", { get: () => state.seeking, configurable: true });
    Object.defineProperty(video, "buffered", {
      get: () => ({
        length: state.ranges.length,
        start: (i) => state.ranges[i][0],
        end: (i) => state.ranges[i][1],
      }),
      configurable: true,
    });
    Object.defineProperty(video, "currentTime", {
      get: () => state.time,
      set: (t) => {
        state.targets.push(t);
      },
      configurable: true,
    });
    state.time = time;
    return state;
  }

  it.each([
    ["over buffered media, the same time", 0.12, [[0.02, 20]], 0.12],
    ["just before a buffered range, its start", 0.0, [[0.02, 20]], 0.02],
    ["far before any buffered range, nothing yet", 3.0, [[8, 20]], null],
    ["with nothing buffered, nothing yet", 0.12, [], null],
  ])("a seek stalled %s", (_, time, ranges, expected) => {
    expect(stalled_seek_target(time, ranges)).toBe(expected);
  });

  it("is made again every 1.5 s while it stays stalled, without any seeking event", async () => {
    vi.useFakeTimers();
    start_playback(HLS, page, undefined);
    const state = stalled_video(page.video.current, { time: 0.12, ranges: [[0.02, 20]] });
    await vi.advanceTimersByTimeAsync(1400);
    expect(state.targets).toEqual([]);
    await vi.advanceTimersByTimeAsync(400);
    expect(state.targets).toEqual([0.12]);
    await vi.advanceTimersByTimeAsync(1500);
    expect(state.targets).toEqual([0.12, 0.12]);
    state.seeking = false;
    await vi.advanceTimersByTimeAsync(5000);
    expect(state.targets).toEqual([0.12, 0.12]);
  });

  it("waits while the target is not buffered and retries once it is", async () => {
    vi.useFakeTimers();
    start_playback(HLS, page, undefined);
    const state = stalled_video(page.video.current, { time: 0.12, ranges: [] });
    await vi.advanceTimersByTimeAsync(4000);
    expect(state.targets).toEqual([]);
    state.ranges = [[0.02, 4]];
    await vi.advanceTimersByTimeAsync(1600);
    expect(state.targets).toEqual([0.12]);
  });

  it("in preroll it is made again to the same target, as a start's seek left unfinished needs", async () => {
    vi.useFakeTimers();
    start_playback(HLS, page, undefined);
    const state = stalled_video(page.video.current, { time: 0.12, ranges: [[0.02, 20]], prerolling: true });
    await vi.advanceTimersByTimeAsync(1750);
    expect(state.targets).toEqual([0.12]);
    expect(FakeHls.instances[0].recoverMediaError).not.toHaveBeenCalled();
  });

  it("in preroll a retry that would move loads again instead: after 10 s, then twice as long", async () => {
    vi.useFakeTimers();
    start_playback(HLS, page, undefined);
    const engine = FakeHls.instances[0];
    const video = page.video.current;
    // Just before a buffered range: seeking again would go to the range's start.
    const state = stalled_video(video, { time: 0, ranges: [[0.02, 20]], prerolling: true });
    await vi.advanceTimersByTimeAsync(9500);
    expect(engine.recoverMediaError).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(750);
    expect(engine.recoverMediaError).toHaveBeenCalledOnce();
    await vi.advanceTimersByTimeAsync(19000);
    expect(engine.recoverMediaError).toHaveBeenCalledOnce();
    await vi.advanceTimersByTimeAsync(1250);
    expect(engine.recoverMediaError).toHaveBeenCalledTimes(2);
    expect(state.targets).toEqual([]);
    // Playable at last, where the engine started the new source: the hole's end is too near to
    // seek to, and a later start counts afresh.
    video.dispatchEvent(new Event("canplay"));
    expect(state.targets).toEqual([]);
    video.dispatchEvent(new Event("loadstart"));
    await vi.advanceTimersByTimeAsync(10250);
    expect(engine.recoverMediaError).toHaveBeenCalledTimes(3);
  });

  it("a seek stalled in preroll for good is loaded again after 10, 20, 40, 80 s, then every 80 s", async () => {
    vi.useFakeTimers();
    start_playback(HLS, page, undefined);
    const reloads = [];
    FakeHls.instances[0].recoverMediaError.mockImplementation(() => reloads.push(Date.now()));
    const began = Date.now();
    stalled_video(page.video.current, { time: 0, ranges: [[0.02, 20]], prerolling: true });
    await vi.advanceTimersByTimeAsync(400000);
    const pauses = reloads.map((at, i) => Math.round((at - (i ? reloads[i - 1] : began)) / 1000));
    expect(pauses).toEqual([10, 20, 40, 80, 80, 80, 80]);
  });

  // The element as the media element's rules have it: a load leaves it paused and lets it play
  // by itself once it can (its autoplay attribute, which the player's <video> has), unless pause()
  // is called after the load; play() plays.
  function autoplaying(video) {
    let autoplay = false;
    video.play.mockImplementation(() => {
      video.paused = false;
      return Promise.resolve();
    });
    video.pause.mockImplementation(() => {
      autoplay = false;
      video.paused = true;
    });
    return {
      loaded() {
        video.paused = true;
        autoplay = true;
      },
      can_play() {
        if (autoplay) video.paused = false;
        video.dispatchEvent(new Event("canplay"));
      },
    };
  }

  // A seek from a pause or the end stalls without data ahead (the pipeline prerolls anew): the
  // media is loaded afresh, by the engine (which attaches the element anew and says so) or, for
  // a file, by the element.
  it.each([
    ["a paused video", HLS, true],
    ["a playing video", HLS, false],
    ["a paused file", MP4, true],
    ["a playing file", MP4, false],
  ])("%s whose seek stalls is loaded afresh and stays as it was", async (_, src, paused) => {
    vi.useFakeTimers();
    start_playback(src, page, undefined);
    const engine = FakeHls.instances[0];
    const video = page.video.current;
    const element = autoplaying(video);
    if (src === HLS) engine.emit("hlsMediaAttached", {});
    await vi.advanceTimersByTimeAsync(0);
    if (paused) playback.pause_video(page);
    engine.recoverMediaError.mockImplementation(() => {
      element.loaded();
      engine.emit("hlsMediaAttached", {});
    });
    video.load = vi.fn(() => element.loaded());
    stalled_video(video, { time: 4.4, ranges: [[0, 20]], ready: 1 });
    await vi.advanceTimersByTimeAsync(10250);
    expect(src === HLS ? engine.recoverMediaError : video.load).toHaveBeenCalledOnce();
    element.can_play();
    await vi.advanceTimersByTimeAsync(250);
    expect(video.paused).toBe(paused);
    expect(page.model.live.paused).toBe(paused);
  });

  it("the user's seek during a stalled start wins over the stalled target at the reload", async () => {
    vi.useFakeTimers();
    page.model.set({ duration: 20 });
    start_playback(HLS, page, undefined);
    const engine = FakeHls.instances[0];
    const video = page.video.current;
    // Just before a buffered range: the watchdog's target is the range's start.
    const state = stalled_video(video, { time: 0, ranges: [[0.02, 20]], prerolling: true });
    await vi.advanceTimersByTimeAsync(5000);
    seek_to(page, 12);
    expect(state.targets).toEqual([]);
    await vi.advanceTimersByTimeAsync(5250);
    expect(engine.recoverMediaError).toHaveBeenCalledOnce();
    // The new source playable where the engine started it.
    video.dispatchEvent(new Event("canplay"));
    expect(state.targets).toEqual([12]);
    expect(page.model.live.time).toBe(12);
  });

  it("after playing, a seek stalled without data ahead is not made again but loaded afresh", async () => {
    vi.useFakeTimers();
    start_playback(HLS, page, undefined);
    // A seek from the end with play() on its way: the pipeline prerolls anew.
    const state = stalled_video(page.video.current, { time: 4.4, ranges: [[0, 20]], ready: 1 });
    await vi.advanceTimersByTimeAsync(9500);
    expect(state.targets).toEqual([]);
    await vi.advanceTimersByTimeAsync(750);
    expect(FakeHls.instances[0].recoverMediaError).toHaveBeenCalledOnce();
    expect(state.targets).toEqual([]);
  });

  it("a file source stalled in preroll is loaded again, plays on, and moves once playable", async () => {
    vi.useFakeTimers();
    start_playback(MP4, page, undefined);
    const video = page.video.current;
    video.load = vi.fn();
    video.paused = false;
    const state = stalled_video(video, { time: 6, ranges: [[6.3, 20]], prerolling: true });
    video.load.mockImplementation(() => {
      state.time = 0;
    });
    await vi.advanceTimersByTimeAsync(0);
    video.play.mockClear();
    await vi.advanceTimersByTimeAsync(10250);
    expect(video.load).toHaveBeenCalledOnce();
    expect(video.play).toHaveBeenCalledOnce();
    expect(state.targets).toEqual([]);
    video.dispatchEvent(new Event("canplay"));
    expect(state.targets).toEqual([6.3]);
  });

  it("a seek that completes in time is left alone, and closing the page stops the watch", async () => {
    vi.useFakeTimers();
    start_playback(HLS, page, undefined);
    const state = stalled_video(page.video.current, { time: 5, ranges: [[0, 20]] });
    await vi.advanceTimersByTimeAsync(1000);
    state.seeking = false;
    await vi.advanceTimersByTimeAsync(3000);
    state.seeking = true;
    release_player(page);
    await vi.advanceTimersByTimeAsync(5000);
    expect(state.targets).toEqual([]);
  });
});
