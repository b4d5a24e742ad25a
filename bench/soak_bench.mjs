// Memory over a long evening: the real program under Xvfb, signed in, walks N rounds (default 30)
// of home → a search → anime page (through a link) → six seconds of an episode in the player → back → library →
// friends, and after each round the tree's own memory (PSS of anonymous and shared memory, summed
// over the program and its WebKit processes) is read. The reference: WebKitGTK's MiniBrowser
// playing the same playlists with the same hls.js and engine options for as many rounds, six
// seconds each in a new video element, read the same way; a reference round that did not play is
// left out of the figures (and counted), since an idle page is no reference. Prints the memory
// per round and the growth between rounds 4–6 and the last three, and the trend from round 4 on.
// Each round's figure is the median of three readings taken from a second after the round.
//   DISPLAY=:N VELMORA_BINARY=build/velmora node bench/soak_bench.mjs [rounds]
//   SOAK_ROUNDS=12 bench/run.sh soak_bench
import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { repoRoot, startApp } from "../tests/e2e/lib/app.mjs";
import { openFromSidebar } from "../tests/e2e/catalogue_support.mjs";
import { EPISODE_ROW, clickSelector, control, ensureEmulator, openAnime, signIn, waitForPlayback, waitForSelector } from "../tests/e2e/player_support.mjs";
import { hlsSoakReference } from "./hls_reference_support.mjs";
import { report } from "./report.mjs";
import { MINIBROWSER, processTree, startDirect, treeMemory } from "./start_support.mjs";

const { By, Key } = createRequire(join(repoRoot, "tests", "e2e", "package.json"))("selenium-webdriver");

// bench/run.sh passes no arguments: SOAK_ROUNDS sets the count there.
const rounds = Math.max(6, Number(process.argv[2] || process.env.SOAK_ROUNDS || 30));
const PLAY_MS = 6000;
const EPISODES = ".immersive-list-anime-page-episodes-episode";

const own = (pid) => treeMemory(processTree(pid), { own: true });
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// A round's figure: the median of a few readings a moment after the round, taken alike on both
// sides. One reading right after a page change catches whatever that render still holds, or
// not, and such a swing in one of the last three rounds outweighed the whole evening's growth.
const SAMPLES = 3;
async function settledOwn(pid) {
  await pause(1000);
  const readings = [];
  for (let i = 0; i < SAMPLES; ++i) {
    if (i) await pause(500);
    readings.push(own(pid));
  }
  const median = (part) => readings.map((m) => m[part]).sort((a, b) => a - b)[SAMPLES >> 1];
  return { total: median("total"), ui: median("ui"), web: median("web"), network: median("network") };
}

// A search as a user types it, until its results show; the anime page then opens through a link,
// as one from a browser or a friend's message does.
async function search(app) {
  await openFromSidebar(app, "Поиск", ".search-page-input");
  const input = await app.driver.findElement(By.css(".search-page-input"));
  await input.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  await input.sendKeys("атака");
  await waitForSelector(app, ".search-page > .index-block-content .index-block-content-element", 30000);
}

// One round; gives the playlist the episode played.
async function walk(app, round) {
  await openFromSidebar(app, "Главная", "[data-home-block]");
  await search(app);
  await openAnime(app);
  await app.evaluate("performance.clearResourceTimings()");
  await app.evaluate(`document.querySelectorAll(arguments[0])[arguments[1]].click();`, EPISODE_ROW, round % 8);
  await waitForSelector(app, "video.video_container_video");
  await waitForPlayback(app, { by: PLAY_MS / 1000, timeout: 60000 });
  const playlist = await app.evaluate(
    `return performance.getEntriesByType("resource").map((e) => e.name).find((n) => /index\\.m3u8/.test(n)) ?? null`,
  );
  await clickSelector(app, '.titlebar-button[aria-label="Назад"]');
  await waitForSelector(app, EPISODES, 30000);
  await openFromSidebar(app, "Библиотека", ".index-block-top-buttons");
  await openFromSidebar(app, "Друзья", ".friends-page");
  return playlist;
}

const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
// A series holds null for a round left out (a reference round that did not play).
const counted = (xs) => xs.filter((x) => x !== null);
// Rounds 4–6 (the first rounds warm caches and code) against the last three; null when either
// end has no round counted.
function growth(series) {
  const [first, last] = [counted(series.slice(3, 6)), counted(series.slice(-3))];
  if (!first.length || !last.length) return null;
  const early = mean(first);
  const late = mean(last);
  return { early, late, mib: late - early, percent: ((late - early) / early) * 100 };
}
// The least-squares trend from round 4 on, in MiB a round: unlike the two ends, it does not move
// with one round's swing.
function trend(series) {
  const points = series
    .slice(3)
    .map((y, i) => [i, y])
    .filter(([, y]) => y !== null);
  const mx = mean(points.map(([x]) => x));
  const my = mean(points.map(([, y]) => y));
  const sxy = points.reduce((a, [x, y]) => a + (x - mx) * (y - my), 0);
  const sxx = points.reduce((a, [x]) => a + (x - mx) ** 2, 0);
  return sxx ? sxy / sxx : NaN;
}
const row = (round, m) =>
  `round ${String(round + 1).padStart(3)}: ${m.total.toFixed(1).padStart(7)} MiB ` +
  `(UI ${m.ui.toFixed(1)}, web ${m.web.toFixed(1)}, network ${m.network.toFixed(1)})`;

const emulator = await ensureEmulator();
await control("/reset", { method: "POST", body: {} });
const ours = [];
const playlists = [];
const app = await startApp();
try {
  await signIn(app);
  for (let round = 0; round < rounds; ++round) {
    const playlist = await walk(app, round);
    if (playlist && !playlists.includes(playlist)) playlists.push(playlist);
    ours.push(await settledOwn(app.pids[0]));
    console.log(`ours ${row(round, ours.at(-1))}`);
  }
} finally {
  await app.stop();
}

// A reading per round, or null for a round that did not play: an idle MiniBrowser is no
// reference for one that plays.
const theirs = [];
try {
  if (!existsSync(MINIBROWSER)) throw new Error(`no MiniBrowser at ${MINIBROWSER}`);
  if (!playlists.length) throw new Error("our rounds played no playlist");
  await hlsSoakReference(playlists, {
    rounds,
    playMs: PLAY_MS,
    startBrowser: (url) => startDirect({ program: MINIBROWSER, args: [url] }),
    onRound: async (round, pid, error) => {
      if (error) {
        theirs.push(null);
        console.log(`MiniBrowser round ${String(round + 1).padStart(3)}: ${error}, left out of the figures`);
        return;
      }
      theirs.push(await settledOwn(pid));
      console.log(`MiniBrowser ${row(round, theirs.at(-1))}`);
    },
  });
} catch (error) {
  console.log(`the reference is missing: ${error.message}`);
} finally {
  await emulator?.stop();
}

const whole = theirs.length === rounds;
const leftOut = theirs.filter((m) => m === null).length;
if (whole) console.log(`MiniBrowser rounds left out of the figures (no playback): ${leftOut} of ${rounds}`);
const refName = (part) => `MiniBrowser, same playlists${leftOut ? `, ${leftOut} of ${rounds} rounds left out` : ""}: ${part}`;
const described = (g) => `${g.early.toFixed(1)} → ${g.late.toFixed(1)} MiB`;
for (const part of ["total", "web", "ui"]) {
  const mine = growth(ours.map((m) => m[part]));
  const series = theirs.map((m) => m?.[part] ?? null);
  const ref = whole ? growth(series) : null;
  const slope = whole ? trend(series) : NaN;
  console.log(`${part}, rounds 4–6 → last three: ours ${described(mine)}` + (ref ? `, MiniBrowser ${described(ref)}` : ""));
  report(`own memory growth over ${rounds} rounds, rounds 4–6 → last 3: ${part}`, mine.percent, "%",
    ref && refName(part), ref?.percent);
  report(`own memory growth over ${rounds} rounds, rounds 4–6 → last 3: ${part}`, mine.mib, "MiB",
    ref && refName(part), ref?.mib);
  report(`own memory trend, rounds 4–${rounds}: ${part}`, trend(ours.map((m) => m[part])), "MiB a round",
    Number.isFinite(slope) ? refName(part) : null, slope);
}
const last = whole ? theirs.at(-1) : null;
report(`own memory after ${rounds} rounds: total`, ours.at(-1).total, "MiB", last && refName("total"), last?.total);
