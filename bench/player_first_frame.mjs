// Benchmark of the player in the real program under Xvfb, against the platform emulator on
// loopback: from the click on an episode row of the anime page to the first video frame shown
// (requestVideoFrameCallback, or the first "playing" where it is missing). The page switch of
// 500 ms through the loading page is part of it, as the user sees it. Besides the figure it
// prints where the time went: the median start and end of every request and media
// event of the way, counted from the click. The reference: the loading step plus the media
// engine's own start of the same playlists in a bare WebKitGTK view (hls_reference_support.mjs),
// what no page of this WebKitGTK gets below.
//   DISPLAY=:N VELMORA_BINARY=build-x/velmora node bench/player_first_frame.mjs [runs]
import { startApp } from "../tests/e2e/lib/app.mjs";
import {
  EPISODE_ROW,
  control,
  ensureEmulator,
  openAnime,
  signIn,
  waitForSelector,
} from "../tests/e2e/player_support.mjs";
import { hlsReference } from "./hls_reference_support.mjs";
import { median, report } from "./report.mjs";

const runs = Number(process.argv[2] || 9);

// Installed before the click: notes the first frame of the video element the page shows, its
// media events.
const WATCH = `
  const watch = { clicked: performance.now(), frame: null, playing: null, events: {} };
  window.__first_frame = watch;
  const note = (video) => {
    watch.events.video ??= performance.now();
    for (const name of ["loadstart", "loadedmetadata", "loadeddata", "canplay", "seeking", "seeked", "playing"]) {
      video.addEventListener(name, () => { watch.events[name] ??= performance.now(); });
    }
    video.addEventListener("playing", () => { watch.playing ??= performance.now(); }, { once: true });
    if (video.requestVideoFrameCallback) {
      video.requestVideoFrameCallback(() => { watch.frame ??= performance.now(); });
    }
  };
  const observer = new MutationObserver(() => {
    if (!watch.events.loading && document.querySelector(".loading_page")) watch.events.loading = performance.now();
    const video = document.querySelector("video.video_container_video");
    if (video) {
      observer.disconnect();
      note(video);
    }
  });
  observer.observe(document.body, { childList: true, subtree: true });
`;

// What each request of the way is called in the breakdown.
const STEPS = [
  [/episodes\/anime\/\d+\/external/, "GET episode list"],
  [/kodik\/additional\//, "GET own sources"],
  [/videos\/sources\/.*source=kodik/, "GET outside sources (kodik)"],
  [/videos\/sources\//, "GET outside sources (named)"],
  [/skips\/find\//, "GET skip segments"],
  [/index\.m3u8/, "GET playlist"],
  [/seg_000\.ts/, "GET segment 0"],
  [/seg_001\.ts/, "GET segment 1"],
];
const step_of = (url) => STEPS.find(([pattern]) => pattern.test(url))?.[1] ?? null;

// The run's steps as [name, start, end] from the click, first occurrence of each.
function timeline(r) {
  const at = (t) => (t === null || t === undefined ? null : t - r.clicked);
  const steps = new Map();
  const add = (name, start, end) => {
    if (name && !steps.has(name)) steps.set(name, [at(start), at(end)]);
  };
  // An entry of an earlier run can outlive the clearing when its request was still open.
  for (const e of r.resources) if (e.startTime >= r.clicked) add(step_of(e.name), e.startTime, e.responseEnd);
  for (const [name, t] of Object.entries(r.events)) add(`event ${name}`, t, t);
  add("first frame", r.frame ?? r.playing, r.frame ?? r.playing);
  return steps;
}

const emulator = await ensureEmulator();
await control("/reset", { method: "POST", body: {} });
const app = await startApp();
const firstFrame = [], playing = [], lines = [], playlists = [];
let reference = [];
let stopped = false;
const LOADING_STEP_MS = 500;
let via = "requestVideoFrameCallback";
try {
  await signIn(app);
  for (let run = 0; run < runs; run += 1) {
    await openAnime(app);
    await app.evaluate("performance.clearResourceTimings(); performance.setResourceTimingBufferSize(1000);");
    await app.evaluate(WATCH);
    // Episode rows 1..n in turn, so no run finds its segments in the engine's buffer.
    await app.evaluate(
      `document.querySelectorAll(arguments[0])[arguments[1]].click();`,
      EPISODE_ROW,
      run % 8,
    );
    await waitForSelector(app, "video.video_container_video");
    const result = await app.waitFor(
      async () => {
        const r = await app.evaluate(`return { ...window.__first_frame, now: performance.now(),
          resources: performance.getEntriesByType("resource").map((e) =>
            ({ name: e.name, startTime: e.startTime, responseEnd: e.responseEnd })) }`);
        if (!r || r.playing === null) return null;
        // The frame callback comes with the first frame presented; give it 2 s after "playing".
        return r.frame !== null || r.now - r.playing > 2000 ? r : null;
      },
      { what: "the first frame", timeout: 30000 },
    );
    if (result.frame === null) via = "first playing event";
    firstFrame.push((result.frame ?? result.playing) - result.clicked);
    playing.push(result.playing - result.clicked);
    lines.push(timeline(result));
    const playlist = result.resources.find((e) => e.startTime >= result.clicked && /index\.m3u8/.test(e.name));
    if (playlist) playlists.push(playlist.name);
    const { seeking, seeked } = result.events;
    const seek = seeking && seeked ? `, the start's seek ${(seeked - seeking).toFixed(0)} ms` : ", no seek";
    console.log(`run ${run + 1}: ${firstFrame.at(-1).toFixed(0)} ms${seek}`);
  }
  // Ours has ended before the reference starts, so the two never share the machine.
  await app.stop();
  stopped = true;
  // The reference's moment is the same kind as ours: the frame where the callback came.
  const key = via === "requestVideoFrameCallback" ? "frame" : "playing";
  reference = (await hlsReference(playlists)).map((t) => t?.[key] ?? t?.playing).filter(Number.isFinite);
} finally {
  if (!stopped) await app.stop();
  await emulator?.stop();
}

// Median start and end of each step over the runs that had it, in the order they begin.
const names = [...new Set(lines.flatMap((steps) => [...steps.keys()]))];
const rows = names
  .map((name) => {
    const had = lines.map((steps) => steps.get(name)).filter(Boolean);
    return { name, start: median(had.map(([s]) => s)), end: median(had.map(([s, e]) => e ?? s)), count: had.length };
  })
  .sort((a, b) => a.start - b.start);
console.log("where the time went (median ms from the click: start → end, runs):");
for (const { name, start, end, count } of rows) {
  const span = end > start ? `${start.toFixed(0).padStart(5)} → ${end.toFixed(0).padStart(5)}` : `${start.toFixed(0).padStart(5)}`;
  console.log(`  ${name.padEnd(40)} ${span.padEnd(15)} (${count})`);
}
const fmt = (xs) => `median ${median(xs).toFixed(0)} ms (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}; ${xs.length} runs)`;
console.log(`episode click → first frame (${via}): ${fmt(firstFrame)}`);
console.log(`episode click → first "playing":        ${fmt(playing)}`);
console.log(`  of which the loading page's fixed step: ${LOADING_STEP_MS} ms`);
console.log(`bare WebKitGTK view, hls.js start → first frame (${via}) of the same playlists: ${fmt(reference)}`);
report(
  "episode click → first video frame",
  median(firstFrame),
  "ms",
  "loading step + hls.js start of the same playlists, bare WebKitGTK view",
  LOADING_STEP_MS + median(reference),
);
