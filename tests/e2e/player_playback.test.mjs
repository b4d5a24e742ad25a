// The player in the real program against the emulator's HLS streams: playback, quality and
// translation switches, keys, progress saves and watch reports, a fatal network error and its
// recovery, and the external player page with its frame messages. The emulator is shared, so
// what the page sends is read from the page's own record where that is possible.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { appPool } from "./lib/app.mjs";
import { contendCpu } from "./lib/contention.mjs";
import { MEDIA_PROBE, made_by_engine, mediaCalls } from "./lib/media_probe.mjs";
import {
  EPISODE_ROW,
  FMA,
  PLAYER_USER,
  clickSelector,
  clickText,
  consoleLines,
  control,
  ensureEmulator,
  openAnime,
  playerMessage,
  sentByPage,
  showControls,
  signIn,
  sleep,
  videoState,
  waitForPlayback,
  waitForSelector,
} from "./player_support.mjs";

const PROGRESS_MS = 14100;

// Signs in, opens the anime page and plays the episode of the given row (0 = episode 1).
async function openEpisode(app, row = 0) {
  await signIn(app);
  await openAnime(app, FMA);
  await app.evaluate("document.querySelectorAll(arguments[0])[arguments[1]].click();", EPISODE_ROW, row);
  await waitForSelector(app, "video.video_container_video");
  return waitForPlayback(app, { by: 1 });
}

async function openQualityMenu(app) {
  await clickSelector(app, ".settings_button");
  await clickText(app, ".video_obj_content .button", "Качество");
}

async function chooseQuality(app, label) {
  await openQualityMenu(app);
  await clickText(app, ".qua_button .qua_button_quality", label);
}

async function qualityLabels(app) {
  await openQualityMenu(app);
  const labels = await app.evaluate(
    `return [...document.querySelectorAll(".qua_button")].map((b) =>
       [b.querySelector(".qua_button_quality").textContent, b.classList.contains("active")]);`,
  );
  await clickSelector(app, ".video_obj_close");
  return labels;
}

const segmentsFetched = async (app, path) =>
  (await sentByPage(app, { contains: path })).filter((r) => /seg_\d+\.ts/.test(r.url) && r.status === 200);

const key = (app, value) => app.driver.actions().sendKeys(value).perform();

// Presses +10 s inside the player's next load() once the next episode has been asked for (the
// player seeks to 0 as it asks for an episode's sources), that is as the engine lets go of the
// previous source to start the next: that window closes with the element's emptied and
// loadstart, within the same turn of the page's event loop, too soon for a key from outside (a
// follower's hub state can land there). Gives the probe's count of records at that moment.
async function seekAtNextEpisodeLoad(app) {
  await app.evaluate(`if (!window.__seek_at_next_load) {
      const load = HTMLMediaElement.prototype.load;
      HTMLMediaElement.prototype.load = function (...args) {
        const result = load.apply(this, args);
        const armed = window.__seek_at_next_load;
        if (typeof armed?.armed === "number" && this.matches("video.video_container_video") &&
            window.__media_calls.slice(armed.armed).some((c) => c.what === "seek" && c.arg === 0)) {
          window.__seek_at_next_load = { at: window.__media_calls.length };
          window.dispatchEvent(new KeyboardEvent("keyup", { key: "ArrowRight" }));
        }
        return result;
      };
    }
    window.__seek_at_next_load = { armed: window.__media_calls.length };`);
  return async () => (await app.evaluate("return window.__seek_at_next_load"))?.at ?? null;
}
const bodyOf = (record) => JSON.parse(record.body);

// Adds to a failed wait's error the element's state, its buffered ranges, the probe's records
// from `from` on and the player's last console lines.
async function explained(app, error, from) {
  const list = (await mediaCalls(app)).slice(from, from + 30);
  const ranges = await app.evaluate(`const b = document.querySelector("video.video_container_video").buffered;
    return [...Array(b.length).keys()].map((i) => [b.start(i), b.end(i)]);`);
  const lines = (await consoleLines(app)).filter((l) => !l.startsWith("media-probe")).slice(-10);
  error.message += `; state ${JSON.stringify(await videoState(app))}, buffered ${JSON.stringify(ranges)}; calls: ${list
    .map((c) => `${c.what} ${c.arg ?? ""} rs ${c.rs} t ${c.t}${c.seeking ? " seeking" : ""}`)
    .join("; ")}; console: ${lines.join(" | ")}`;
  throw error;
}

const controlsOpacity = (app) =>
  app.evaluate("return getComputedStyle(document.querySelector('.video_container_space')).opacity");

// The skip prompt's "Пропустить" while a segment is offered: its centre and the prompt's opacity.
const skipButton = (app) =>
  app.evaluate(`const prompt = document.querySelector(".skips_module");
    if (!prompt || getComputedStyle(prompt).display === "none") return null;
    const button = [...prompt.querySelectorAll(".skips_module_button")]
      .find((b) => b.textContent.trim() === "Пропустить");
    const r = button.getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2),
             opacity: getComputedStyle(prompt).opacity };`);

// Where the video element was sought to since the last call (the page's skips and the timeline's
// clicks both end in a seek of the element).
const takeSeeks = (app) =>
  app.evaluate(`const v = document.querySelector("video.video_container_video");
    if (!window.__seeks) {
      window.__seeks = [];
      v.addEventListener("seeking", () => window.__seeks.push(v.currentTime));
    }
    return window.__seeks.splice(0);`);

// The skip prompt, half visible while the controls are faded, takes the click where it stands;
// a real pointer move brings the faded controls back; shown with the controls, the prompt takes
// the click too. The emulator's episodes offer an opening at 4-12 s and an ending (not
// moderated, so only with "skips_category" "all") at 16-19 s. The controls fade after 2.5 s of
// the page's countdown, which runs slower than playback on a loaded machine: the opening's
// window holds a single fade.
async function pointerOverFadedControls(app) {
  await app.evaluate("localStorage.setItem('skips_category', 'all')");
  await clickSelector(app, ".next_episode");
  await app.waitFor(async () => (await videoState(app))?.time < 2, { what: "the next episode from its start" });
  await takeSeeks(app);
  const faded = async () => (await controlsOpacity(app)) === "0";
  // Settled in one of its two places: 160 px from the bottom with the controls, 50 px without.
  const settled = async () => {
    const button = await skipButton(app);
    return button?.opacity === "1" || button?.opacity === "0.5" ? button : null;
  };
  const shown = await app.waitFor(settled, { what: "the opening's skip prompt", timeout: 30000 });
  const spot = { x: shown.x, y: shown.opacity === "1" ? shown.y + 110 : shown.y };

  // The pointer moves to where the prompt stands while the controls are faded and rests there;
  // they fade and the prompt is under it.
  await app.driver.actions().move(spot).perform();
  const prompt = await app.waitFor(
    async () => {
      const button = await skipButton(app);
      return button?.opacity === "0.5" && (await faded()) ? button : null;
    },
    { what: "the prompt half visible with the controls faded", timeout: 30000 },
  );
  assert.deepEqual([prompt.x, prompt.y], [spot.x, spot.y], "the prompt is under the pointer");
  await app.screenshot("player-skip-prompt-faded");
  const timeline = await app.evaluate(
    "const r = document.querySelector('.ui_timeline').getBoundingClientRect(); return [r.left, r.width];",
  );
  const { duration } = await videoState(app);
  const underneath = ((prompt.x - timeline[0]) / timeline[1]) * duration;

  // A click where the pointer rests, with no move before it: the prompt skips the opening to its
  // end; the timeline under it (which would seek to `underneath`) is not reached.
  await takeSeeks(app);
  await app.driver.actions().press().release().perform();
  const skipped = await app.waitFor(async () => ((await takeSeeks(app)) ?? []).at(0), { what: "the skip's seek" });
  assert.ok(Math.abs(skipped - 12) < 0.5, `sought to ${skipped}, the timeline there is ${underneath}`);

  // The ending's prompt, shown with the controls: a click on it skips to the ending's end.
  const endingShown = () =>
    app.waitFor(
      async () => {
        await showControls(app);
        const button = await skipButton(app);
        return button?.opacity === "1" ? button : null;
      },
      { what: "the ending's skip prompt with the controls", timeout: 30000 },
    );
  await endingShown();
  await app.screenshot("player-skip-prompt-shown");
  // The screenshot may outlast the controls: shown again right before the click.
  const ending = await endingShown();
  await takeSeeks(app);
  await app.driver.actions().move({ x: ending.x, y: ending.y }).click().perform();
  const end = await app.waitFor(async () => ((await takeSeeks(app)) ?? []).at(0), { what: "the ending's skip" });
  assert.ok(Math.abs(end - 19) < 0.5, `sought to ${end}`);

  // In steady playback of the next episode, a real move over the faded video brings the controls
  // back. A pause shows them too (a seek's preroll may pause the element), so a try during which
  // the element paused proves nothing and is made again.
  await clickSelector(app, ".next_episode");
  await app.waitFor(async () => (await videoState(app))?.time < 2, { what: "the third episode from its start" });
  await app.evaluate(`const v = document.querySelector("video.video_container_video");
    window.__pauses = 0;
    v.addEventListener("pause", () => { window.__pauses += 1; });`);
  let offset = 0;
  await app.waitFor(
    async () => {
      await app.waitFor(faded, { what: "the controls faded", timeout: 30000 });
      await app.evaluate("window.__pauses = 0");
      offset = offset === 0 ? 40 : 0;
      await app.driver.actions().move({ x: 300 + offset, y: 250 }).perform();
      const back = await app
        .waitFor(async () => (await controlsOpacity(app)) === "1", { what: "the controls back", timeout: 3000 })
        .then(() => true, () => false);
      return back && (await app.evaluate("return window.__pauses")) === 0;
    },
    { what: "the controls back after a move, with no pause", timeout: 40000 },
  );
}

describe("player", () => {
  let emulator;
  const { launch, stopAll } = appPool();

  before(async () => {
    emulator = await ensureEmulator();
    await control("/reset", { method: "POST", body: {} });
  });
  after(async () => {
    await stopAll();
    await emulator?.stop();
  });

  test("the engine is supported and an episode plays from the emulator's HLS stream on a busy machine", async () => {
    const app = await launch();
    const mse = await app.evaluate(
      `return typeof MediaSource !== "undefined" &&
         MediaSource.isTypeSupported('video/mp4; codecs="avc1.42E01E,mp4a.40.2"');`,
    );
    assert.equal(mse, true, "MSE with H.264/AAC (the engine's isSupported)");
    // The start (pipeline set-up, the engine's first seek over the gap at the stream start) runs
    // with every core busy, as on a slow machine.
    const endContention = contendCpu();
    let state;
    try {
      state = await openEpisode(app);
    } finally {
      await endContention();
    }
    assert.ok(state.duration > 19 && state.duration < 21, `duration ${state.duration}`);
    // The best playable source for a signed-in user: 2160p.
    assert.deepEqual((await qualityLabels(app))[0], ["2160p", true]);
    assert.ok((await segmentsFetched(app, "/hls/5114/1/2160/")).length > 0, "segments were fetched");
    // The controls fade again 2.5 s after the pointer stops, so each look follows a move.
    await app.waitFor(
      async () => {
        await showControls(app);
        return (
          (await app.evaluate(
            "return getComputedStyle(document.querySelector('.video_container_space')).opacity",
          )) === "1"
        );
      },
      { what: "the controls shown" },
    );
    await app.screenshot("player-playing");
    await pointerOverFadedControls(app);
    await stopAll();
  });

  test("quality, translation and episode switches start the new source; a seek at a start waits for its preroll", async () => {
    const app = await launch();
    await openEpisode(app, 1);
    await app.evaluate(MEDIA_PROBE);
    await chooseQuality(app, "360p");
    await app.waitFor(async () => (await segmentsFetched(app, "/hls/5114/2/360/")).length > 0, {
      what: "360p segments",
    });
    await waitForPlayback(app, { by: 1 });
    assert.deepEqual((await qualityLabels(app)).find(([, active]) => active), ["360p", true]);

    await clickText(app, ".bottom_row_part", "Озвучки");
    await clickText(app, ".translations_list .episode_button .episode_number", "Crunchyroll.Subtitles");
    await app.waitFor(
      async () =>
        (await sentByPage(app, { contains: "kodik/additional/5114/2?translation=Crunchyroll.Subtitles" }))
          .length > 0,
      { what: "the subtitled translation's sources" },
    );
    await app.waitFor(async () => (await qualityLabels(app)).length === 1, { what: "one quality" });
    assert.deepEqual(await qualityLabels(app), [["1080p", true]]);
    await waitForPlayback(app, { by: 1 });
    assert.equal(
      await app.evaluate("return localStorage.getItem('translation_5114')"),
      "Crunchyroll.Subtitles",
    );

    // The next episode on the same player, +10 s pressed as it starts: that seek must wait until
    // the new source is playable (a seek into a prerolling video can deadlock WebKit), then go.
    const started = await seekAtNextEpisodeLoad(app);
    await clickSelector(app, ".next_episode");
    const from = await app.waitFor(async () => (await started()) ?? null, { what: "the next episode's start" });
    const calls = await app.waitFor(
      async () => {
        const list = (await mediaCalls(app)).slice(from);
        return list.some((c) => c.what === "seek" && !made_by_engine(c)) ? list : null;
      },
      { what: "the player's seek into the next episode" },
    );
    const seek = calls.find((c) => c.what === "seek" && !made_by_engine(c));
    const told = calls.slice(0, 20).map((c) => `${c.what} ${c.arg ?? ""} rs ${c.rs} t ${c.t}${c.seeking ? " seeking" : ""}`);
    assert.ok(seek.arg >= 9 && seek.arg <= 11, `+10 s from the episode's start; the calls from the start: ${told.join("; ")}`);
    // Each seek to a new position up to the new source's canplay, with the element's readyState
    // at it (the stalled-seek watchdog's retries to where the element already seeks are allowed).
    const untilPlayable = calls.slice(0, calls.findIndex((c) => c.what === "event canplay") + 1 || undefined);
    const moves = untilPlayable.filter((c) => c.what === "seek" && !made_by_engine(c) && Math.abs(c.arg - c.t) > 0.01);
    for (const call of moves) {
      assert.ok(call.rs >= 2, `a seek reached the prerolling element: ${told.join("; ")}`);
    }
    await app.waitFor(
      async () => {
        const state = await videoState(app);
        return !state.seeking && state.time >= seek.arg - 0.5;
      },
      { what: `the next episode at ${seek.arg} s` },
    );

    // A paused video whose seek stalls, loaded afresh by the stalled-seek watchdog: it must stay
    // paused. The episode after that one plays without its third segment (8–12 s), which the
    // emulator holds; paused, it is seeked past the hole (13 s, buffered from 12 s on), then into
    // it just before the buffered range, where the seek waits for the held segment and the
    // watchdog may not seek again (no data ahead) but loads the media afresh after 10 s. The test
    // seeks the element itself: the player's seeks are whole seconds, and the watchdog only acts
    // on a hole of at most half a second before buffered data (the engine is loading the rest).
    const hold = await control("/faults", {
      method: "POST",
      body: { host: "video", mode: "stall", path: `/hls/${FMA}/4/`, match: "seg_002.ts" },
    });
    try {
      await clickSelector(app, ".next_episode");
      await app.waitFor(async () => (await sentByPage(app, { contains: `/hls/${FMA}/4/` })).length > 0, {
        what: "the fourth episode's playlist",
      });
      await waitForPlayback(app, { by: 1 });
      await key(app, " ");
      await app.waitFor(async () => (await videoState(app)).paused, { what: "paused" });
      const seekTo = (time) =>
        app.evaluate("document.querySelector('video.video_container_video').currentTime = arguments[0]", time);
      const pausedAt = (await mediaCalls(app)).length;
      await seekTo(13);
      await app
        .waitFor(
          async () => {
            const state = await videoState(app);
            return !state.seeking && Math.abs(state.time - 13) < 0.1;
          },
          { what: "paused at 13 s past the held segment" },
        )
        .catch((error) => explained(app, error, pausedAt));
      const before = (await mediaCalls(app)).length;
      await seekTo(11.8);
      const reloaded = await app
        .waitFor(
          async () => {
            const list = (await mediaCalls(app)).slice(before);
            return list.some((c) => c.what === "event emptied") ? list : null;
          },
          { what: "the stalled seek's media loaded afresh", timeout: 30000 },
        )
        .catch((error) => explained(app, error, before));
      assert.ok(reloaded.every((c) => c.what !== "event seeked"), `the seek stalled: ${JSON.stringify(reloaded)}`);
    } finally {
      await control(`/faults/${hold.id}`, { method: "DELETE" }).catch(() => {});
    }
    const settled = await app.waitFor(
      async () => {
        const state = await videoState(app);
        return !state.seeking && state.ready >= 3 ? state : null;
      },
      { what: "the reloaded video ready at its position", timeout: 30000 },
    );
    assert.ok(Math.abs(settled.time - 12) < 0.5, `at ${settled.time} s`);
    assert.equal(settled.paused, true, "paused after the reload");
    await sleep(1000);
    assert.equal((await videoState(app)).paused, true, "still paused a second later");
    await app.screenshot("player-paused-after-reload");
    await stopAll();
  });

  test("keys: ±10 s, volume and mute, space pauses, fullscreen", async () => {
    const app = await launch();
    const start = await openEpisode(app, 2);
    assert.ok(start.time < 8, `started at ${start.time}`);
    const before = (await videoState(app)).time;
    // Each seek is let finish before the next key.
    const settled = async (check) => {
      const state = await videoState(app);
      return !state.seeking && check(state);
    };
    await key(app, Key.ARROW_RIGHT);
    await app.waitFor(() => settled((s) => s.time >= Math.round(before) + 9.5), { what: "+10 s" });
    await key(app, Key.ARROW_LEFT);
    await app.waitFor(() => settled((s) => s.time < Math.round(before) + 9), { what: "−10 s" });

    await key(app, "m");
    await app.waitFor(async () => (await videoState(app)).volume === 0, { what: "muted" });
    await key(app, Key.ARROW_UP);
    await app.waitFor(async () => Math.abs((await videoState(app)).volume - 0.05) < 1e-6, {
      what: "volume 5",
    });
    assert.equal(await app.evaluate("return localStorage.getItem('volume')"), "5");

    // Pausing right as a seek completes can be undone by WebKit's pipeline: play on a little first.
    await waitForPlayback(app, { by: 0.5 });
    await key(app, " ");
    await app.waitFor(async () => (await videoState(app)).paused, { what: "paused" });
    const pausedAt = (await videoState(app)).time;
    await sleep(1000);
    assert.equal((await videoState(app)).time, pausedAt);
    await key(app, " ");
    await waitForPlayback(app, { by: 0.5 });

    // F and the Cyrillic а on the same key: fullscreen on (the title bar goes) and off again.
    const titleBar = () => app.evaluate("return !!document.querySelector('.titlebar')");
    await key(app, "f");
    await app.waitFor(async () => !(await titleBar()), { what: "fullscreen" });
    await key(app, "а");
    await app.waitFor(titleBar, { what: "fullscreen off" });
    await stopAll();
  });

  test("progress is saved every 14,100 ms in whole seconds and reported on the events socket", async () => {
    // The emulator keeps the frames of the earlier cases, whose episodes played long enough on a
    // busy machine to be reported too: only this case's frames count.
    const framesUrl = `/ws/frames?service=events&direction=in&username=${PLAYER_USER.username}`;
    const since = (await control(framesUrl)).at(-1)?.seq ?? 0;
    const app = await launch();
    await openEpisode(app, 3);
    const saves = await app.waitFor(
      async () => {
        const list = await sentByPage(app, { contains: "episodes/saves/save", method: "POST" });
        return list.length >= 2 ? list : null;
      },
      { what: "two progress saves", timeout: 45000 },
    );
    for (const save of saves.slice(0, 2)) {
      const body = bodyOf(save);
      assert.equal(body.anime_id, FMA);
      assert.equal(body.number, 4);
      assert.equal(body.translation, "AniDUB");
      assert.ok(Number.isInteger(body.time) && body.time > 0, `time ${body.time}`);
      assert.equal(body.duration, 20);
    }
    const gap = saves[1].at - saves[0].at;
    assert.ok(Math.abs(gap - PROGRESS_MS) < 250, `saves ${gap} ms apart`);

    // The same report reaches the events service.
    const frames = await control(`${framesUrl}&since=${since}`);
    const reports = frames
      .map((f) => {
        try {
          return JSON.parse(f.data);
        } catch {
          return null;
        }
      })
      .filter((f) => f?.key === "send_watch_data");
    assert.ok(reports.length > 0, `a watch report among ${JSON.stringify(frames).slice(0, 300)}`);
    // The latest one: the episode this case plays has been playing for two saves by then.
    const report = reports.at(-1);
    assert.deepEqual(Object.keys(report.value), [
      "anime_id", "episode", "translation", "time", "agent", "anime_title",
    ]);
    assert.deepEqual(
      { ...report.value, time: undefined },
      {
        anime_id: FMA,
        episode: 4,
        translation: "AniDUB",
        time: undefined,
        agent: "Desktop App",
        anime_title: "Стальной алхимик: Братство",
      },
    );
    await stopAll();
  });

  test("a fatal network error shows its message and another quality recovers", async () => {
    const app = await launch();
    await openEpisode(app, 4);
    const fault = await control("/faults", {
      method: "POST",
      body: { host: "video", mode: "status", status: 404, path: "/hls/5114/5/720/" },
    });
    try {
      await chooseQuality(app, "720p");
      await app.waitFor(async () => (await playerMessage(app)) === "Произошла ошибка сети.", {
        what: "the network error message",
        timeout: 30000,
      });
    } finally {
      await control(`/faults/${fault.id}`, { method: "DELETE" }).catch(() => {});
    }
    await chooseQuality(app, "360p");
    await waitForPlayback(app, { by: 1 });
    await app.waitFor(async () => (await playerMessage(app)) === "", { what: "the message to go" });
    await stopAll();
  });

  test("the external player page records progress from its frame and ignores other origins", async () => {
    const app = await launch();
    await openEpisode(app, 5);
    await clickSelector(app, ".settings_button");
    await clickText(app, ".video_obj_content .button", "Остальное");
    await clickText(app, ".video_obj_content .button", "Сменить плеер на Kodik");
    await waitForSelector(app, "iframe.iframe_player");
    const src = await app.evaluate("return document.querySelector('iframe.iframe_player').src");
    assert.match(src, /^https:\/\/127\.0\.0\.1:27809\/serial\/5114\//);
    const frameBridge = await app
      .evaluate("return typeof document.querySelector('iframe.iframe_player').contentWindow.ipc_bridge")
      .catch(() => "unreachable");
    assert.notEqual(frameBridge, "object", "the frame has no bridge");

    // The frame may not move our window: neither to our own origin nor anywhere else.
    await app.evaluate("window.__e2e_marker = 'kept'");
    const frameElement = await app.driver.findElement({ css: "iframe.iframe_player" });
    await app.driver.switchTo().frame(frameElement);
    const tries = await app.evaluate(`return ["velmora://localhost/index.html?moved", "https://127.0.0.1:27809/moved"]
      .map((target) => { try { window.top.location.href = target; return "allowed"; } catch (e) { return e.name; } });`);
    await app.driver.switchTo().defaultContent();
    assert.deepEqual(tries, ["SecurityError", "SecurityError"]);
    assert.deepEqual(await app.evaluate("return [location.href, window.__e2e_marker]"), [
      "velmora://localhost/index.html",
      "kept",
    ]);

    const savesNow = async () =>
      (await sentByPage(app, { contains: "episodes/saves/save", method: "POST" })).map(bodyOf);
    const before = (await savesNow()).length;
    const first = await app.waitFor(async () => (await savesNow())[before], {
      what: "a save from the frame's messages",
      timeout: 40000,
    });
    assert.equal(first.anime_id, FMA);
    assert.equal(first.number, 1);
    assert.equal(first.translation, "AniDUB");
    assert.ok(Number.isInteger(first.time) && first.time > 0 && first.time <= 20, `time ${first.time}`);

    // The frame's player is paused, so it reports nothing more; messages of our own origin must
    // change nothing.
    await app.evaluate(`document.querySelector("iframe.iframe_player").contentWindow
      .postMessage({ key: "kodik_player_api", value: { method: "pause" } }, "*");`);
    await sleep(500);
    await app.evaluate(`window.postMessage({ key: "kodik_player_time_update", value: 999 }, "*");
      window.postMessage({ key: "kodik_player_current_episode",
        value: { episode: 42, translation: { title: "Чужая" } } }, "*");`);
    const count = (await savesNow()).length;
    const later = await app.waitFor(async () => (await savesNow())[count], {
      what: "the next save",
      timeout: 20000,
    });
    assert.notEqual(later.time, 999);
    assert.equal(later.number, 1);
    assert.equal(later.translation, "AniDUB");
    await app.screenshot("player-external");
    await stopAll();
  });
});
