// Offline downloads in the real program against the platform emulator: an episode downloaded
// from its row's dialog (title-bar caption, the downloads tab's progress), played back with the
// video host switched off, deleted with its files; a download cancelled by starting to watch it;
// a download taken up again after a restart.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { freshDir, runSecondInstance, startApp } from "./lib/app.mjs";
import { control, ensureEmulator } from "./lib/emulator.mjs";

const VIDEO = "https://127.0.0.1:27808";
const ANIME_ID = 5114;
const title_of = (episode) => `Стальной алхимик ${episode} эп. в AniDUB (2160p)`;
const playlist_of = (episode) => `${VIDEO}/hls/${ANIME_ID}/${episode}/2160/index.m3u8`;
const segment_of = (episode, i) => `${VIDEO}/hls/${ANIME_ID}/${episode}/2160/seg_00${i}.ts`;
const SEGMENTS = 5;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const sha256 = (text) => createHash("sha256").update(text, "utf8").digest("hex");
const lastSeq = async () => (await control("/requests")).reduce((max, e) => Math.max(max, e.seq), 0);
const videoRequests = (since) => control(`/requests?${new URLSearchParams({ host: "video", since })}`);

const dataFolder = (app) => join(app.dataHome, "net.velmora.papp");
function cacheFile(app, name) {
  const path = join(dataFolder(app), "cache", name);
  return existsSync(path) ? JSON.parse(readFileSync(path, "utf8")) : undefined;
}
const storedFiles = (app) => {
  const folder = join(dataFolder(app), "frags");
  return existsSync(folder) ? readdirSync(folder).sort() : [];
};
const episodeFiles = (episode) =>
  [`${sha256(playlist_of(episode))}.m3u8`, ...Array.from({ length: SEGMENTS }, (_, i) => `${sha256(segment_of(episode, i))}.ts`)];

const text = (app, selector) =>
  app.evaluate("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())", selector);

async function clickWhere(app, selector, wanted) {
  const element = await app.waitFor(
    () =>
      app.evaluate(
        "return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]) ?? null",
        selector,
        wanted,
      ),
    { what: `${selector} "${wanted}"` },
  );
  await element.click();
}

async function signedInApp(options = {}) {
  const { accessToken, refreshToken } = await control("/tokens/issue", { method: "POST", body: { username: "demo" } });
  const app = await startApp({ args: [`velm://auth?access=${accessToken}&refresh=${refreshToken}`], ...options });
  await app.waitFor(() => app.evaluate("return !!document.querySelector('.navigation')"), { what: "sign-in" });
  return app;
}

async function openAnimePage(app) {
  await runSecondInstance(app, { args: [`velm://anime?id=${ANIME_ID}`] });
  await app.waitFor(() => app.evaluate("return document.querySelectorAll('.immersive-list-anime-page-episodes-episode').length > 3"), {
    what: "the episode rows",
    timeout: 30000,
  });
}

const rowScript = `return [...document.querySelectorAll(".immersive-list-anime-page-episodes-episode")]
  .find((row) => row.querySelector(".immersive-list-anime-page-episodes-episode-title")?.textContent.trim() === arguments[0] + " эпизод") ?? null`;

async function downloadFromDialog(app, episode) {
  const row = await app.waitFor(() => app.evaluate(rowScript, episode), { what: `row of episode ${episode}` });
  const button = await row.findElement({ css: ".episode_download_button" });
  await button.click();
  await clickWhere(app, ".diag-choice", "AniDUB");
  await clickWhere(app, ".diag-choice", "2160p");
  await clickWhere(app, ".diag-button", "Скачать");
  await app.waitFor(async () => !(await app.evaluate("return !!document.querySelector('.diag')")), { what: "the dialog to close" });
}

async function playEpisode(app, episode) {
  const row = await app.waitFor(() => app.evaluate(rowScript, episode), { what: `row of episode ${episode}` });
  await app.driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", row);
  await row.findElement({ css: ".ilap-episode-left" }).click();
  await app.waitFor(() => app.evaluate("return !!document.querySelector('video.video_container_video')"), { what: "the player" });
}

// The titles under "Скачано", the tab's second list.
const downloadedTitles = (app) =>
  app.evaluate(`const list = document.querySelectorAll(".downloads_list")[1];
    return list ? [...list.querySelectorAll(".downloads_el_title")].map((e) => e.textContent) : [];`);

const recordsOf = (app, title) => (cacheFile(app, "frags.json") ?? []).filter((r) => r.epTitle === title);

let emulator;
before(async () => {
  emulator = await ensureEmulator();
  await control("/reset", { method: "POST", body: {} });
});
after(async () => {
  await control("/hosts/video/start", { method: "POST" }).catch(() => {});
  await control("/faults", { method: "DELETE" }).catch(() => {});
  await emulator?.stop();
});

describe("an episode downloaded from its dialog", () => {
  let app;
  before(async () => {
    app = await signedInApp();
    await openAnimePage(app);
  });
  after(async () => {
    await app?.stop();
  });

  test("shows the title-bar caption and the tab's progress until it is downloaded", async () => {
    await downloadFromDialog(app, 3);
    const caption = await app.waitFor(async () => (await text(app, ".titlebar-downloads .titlebar-text"))[0], {
      what: "the downloads caption",
    });
    assert.equal(caption, "Скачивание 1 серии...");
    await (await app.driver.findElement({ css: ".titlebar-downloads" })).click();
    await app.waitFor(() => app.evaluate("return !!document.querySelector('.downloads_tab')"), { what: "the downloads tab" });

    const seen = new Set();
    await app.waitFor(
      async () => {
        for (const percent of await text(app, ".downloads_el_percent")) seen.add(percent);
        return (await downloadedTitles(app)).includes(title_of(3));
      },
      { what: "the downloaded entry", timeout: 150000, interval: 200 },
    );
    assert.ok([...seen].some((p) => p !== "0%" && p !== "100%"), `progress seen: ${[...seen]}`);
    assert.deepEqual(await text(app, ".titlebar-downloads"), []);

    assert.deepEqual(storedFiles(app), episodeFiles(3).sort());
    const records = recordsOf(app, title_of(3));
    assert.equal(records.length, SEGMENTS + 1);
    assert.ok(records.every((r) => r.local === join(dataFolder(app), "frags", episodeFiles(3).find((f) => r.local.endsWith(f)))));
    assert.deepEqual(cacheFile(app, "downloaded_episodes.json"), [
      { anime_id: ANIME_ID, episode: 3, translation: "AniDUB", quality: 2160, title: title_of(3) },
    ]);
    assert.deepEqual(cacheFile(app, "download_tasks.json"), []);
  });

  test("plays from disk with the video host switched off", async () => {
    const stored = recordsOf(app, title_of(3)).find((r) => r.local.endsWith(".ts")).local;
    const read = await app.invoke("read_local_file", { path: stored });
    assert.equal(read.value?.bytes?.length, statSync(stored).size, "read_local_file hands the page the file's bytes");
    await openAnimePage(app);
    await control("/hosts/video/stop", { method: "POST" });
    try {
      const since = await lastSeq();
      await app.evaluate("performance.clearResourceTimings(); performance.setResourceTimingBufferSize(10000)");
      await playEpisode(app, 3);
      const times = [];
      await app.waitFor(
        async () => {
          times.push(await app.evaluate("return document.querySelector('video.video_container_video')?.currentTime ?? 0"));
          return times.at(-1) > 2;
        },
        { what: "playback from disk", timeout: 40000, interval: 250 },
      );
      assert.deepEqual(await videoRequests(since), []);
      const asked = await app.evaluate(
        "return performance.getEntriesByType('resource').map((e) => e.name).filter((n) => n.startsWith(arguments[0]))",
        VIDEO,
      );
      assert.deepEqual(asked, [], "the page asked nothing of the video host");
    } finally {
      await control("/hosts/video/start", { method: "POST" });
    }
  });

  test("deletes the episode with its records and files", async () => {
    // No download runs, so there is no caption: the tab is reached through the library page,
    // from a page that has the sidebar.
    await openAnimePage(app);
    // Pressed by the page: a WebDriver click aimed while the sidebar widens under the pointer
    // lands on another row.
    await app.waitFor(
      () =>
        app.evaluate(`const button = [...document.querySelectorAll('.navigation-button')]
          .find((b) => b.textContent.includes('Библиотека'));
          button?.click();
          return !!button;`),
      { what: "the library button" },
    );
    await clickWhere(app, ".page_tab", "Скачаное").catch(async (error) => {
      await app.screenshot("offline-downloads-library");
      throw error;
    });
    await app.waitFor(async () => (await downloadedTitles(app)).includes(title_of(3)), { what: "the downloaded entry" });
    const entry = await app.evaluate(
      "return [...document.querySelectorAll('.downloads_el')].find((e) => e.textContent.includes(arguments[0]))",
      title_of(3),
    );
    await (await entry.findElement({ css: ".downloads_el_button" })).click();
    await app.waitFor(async () => storedFiles(app).length === 0, { what: "the files to go" });
    assert.deepEqual(cacheFile(app, "downloaded_episodes.json"), []);
    assert.deepEqual(recordsOf(app, title_of(3)), []);
    assert.ok(!(await text(app, ".downloads_el_title")).includes(title_of(3)));
  });
});

test("starting to watch an episode stops its download; what was stored stays as partly downloaded", async () => {
  await control("/faults", { method: "POST", body: { host: "video", mode: "delay", delayMs: 1500, match: "/2160/seg_" } });
  const app = await signedInApp();
  try {
    await openAnimePage(app);
    await downloadFromDialog(app, 4);
    await app.waitFor(() => recordsOf(app, title_of(4)).length >= 2, { what: "the first stored segment", timeout: 30000 });
    await playEpisode(app, 4);
    await app.waitFor(() => cacheFile(app, "download_tasks.json")?.length === 0, { what: "the task to end", timeout: 30000 });
    const stored = recordsOf(app, title_of(4)).length;
    assert.ok(stored >= 2 && stored < SEGMENTS + 1, `stored ${stored}`);
    assert.equal(cacheFile(app, "downloaded_episodes.json"), undefined);
    await sleep(5000);
    assert.equal(recordsOf(app, title_of(4)).length, stored, "nothing is stored after the cancellation");
  } finally {
    await control("/faults", { method: "DELETE" });
    await app.stop();
  }
});

test("a download under way when the program ends is taken up at the next start", async () => {
  await control("/faults", { method: "POST", body: { host: "video", mode: "delay", delayMs: 2000, match: "/2160/seg_" } });
  const dataHome = freshDir("velmora-data-");
  const runtimeDir = freshDir("velmora-run-");
  let app = await signedInApp({ dataHome, runtimeDir });
  try {
    await openAnimePage(app);
    await downloadFromDialog(app, 5);
    await app.waitFor(() => recordsOf(app, title_of(5)).length >= 2, { what: "the first stored segment", timeout: 30000 });
    await app.stop();
    app = null;
    const left = JSON.parse(readFileSync(join(dataHome, "net.velmora.papp", "cache", "download_tasks.json"), "utf8"));
    assert.deepEqual(left.map((t) => t.title), [title_of(5)]);
    await control("/faults", { method: "DELETE" });

    const restarted = Date.now();
    app = await startApp({ dataHome, runtimeDir });
    const caption = await app.waitFor(async () => (await text(app, ".titlebar-downloads .titlebar-text"))[0], {
      what: "the caption after the restart",
    });
    assert.equal(caption, "Скачивание 1 серии...");
    await app.waitFor(() => cacheFile(app, "downloaded_episodes.json")?.length === 1, { what: "completion", timeout: 150000 });
    assert.equal(recordsOf(app, title_of(5)).length, SEGMENTS + 1);
    // The resumed task starts over: the playlist and every segment are stored again.
    const folder = join(dataHome, "net.velmora.papp", "frags");
    for (const name of episodeFiles(5)) {
      assert.ok(statSync(join(folder, name)).mtimeMs >= restarted - 1000, `${name} stored again`);
    }
    // The run's end writes the tasks file after the completion record.
    await app.waitFor(() => cacheFile(app, "download_tasks.json")?.length === 0, { what: "the task to leave the file" });
  } finally {
    await control("/faults", { method: "DELETE" });
    await app?.stop();
  }
});
