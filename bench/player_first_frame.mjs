// Benchmark of the player in the real program under Xvfb, against the platform emulator on
// loopback: from the click on an episode row of the anime page to the first video frame shown
// (requestVideoFrameCallback, or the first "playing" where it is missing). The page switch of
// 500 ms through the loading page is part of it, as the user sees it. Prints figures only.
//   DISPLAY=:N VELMORA_BINARY=build-x/velmora node bench/player_first_frame.mjs [runs]
import { startApp } from "../tests/e2e/lib/app.mjs";
import {
  EPISODE_ROW,
  clickSelector,
  control,
  ensureEmulator,
  openAnime,
  signIn,
  waitForSelector,
} from "../tests/e2e/player_support.mjs";

const runs = Number(process.argv[2] || 7);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Installed before the click: notes the first frame of whichever video element the page shows.
const WATCH = `
  window.__first_frame = { clicked: performance.now(), frame: null, playing: null, via: null };
  const note = (video) => {
    if (video.__watched) return;
    video.__watched = true;
    video.addEventListener("playing", () => {
      window.__first_frame.playing ??= performance.now();
    }, { once: true });
    if (video.requestVideoFrameCallback) {
      video.requestVideoFrameCallback(() => { window.__first_frame.frame ??= performance.now(); });
    }
  };
  new MutationObserver(() => {
    const video = document.querySelector("video.video_container_video");
    if (video) note(video);
  }).observe(document.body, { childList: true, subtree: true });
`;

const emulator = await ensureEmulator();
await control("/reset", { method: "POST", body: {} });
const app = await startApp();
const firstFrame = [], playing = [];
let via = "requestVideoFrameCallback";
try {
  await signIn(app);
  for (let run = 0; run < runs; run += 1) {
    await openAnime(app);
    // Episode rows 1..n in turn, so no run finds its segments in the engine's buffer.
    await app.evaluate(WATCH);
    await app.evaluate(
      `document.querySelectorAll(arguments[0])[arguments[1]].click();`,
      EPISODE_ROW,
      run % 8,
    );
    await waitForSelector(app, "video.video_container_video");
    const result = await app.waitFor(
      async () => {
        const r = await app.evaluate("return { ...window.__first_frame, now: performance.now() }");
        if (!r || r.playing === null) return null;
        // The frame callback comes with the first frame presented; give it 2 s after "playing".
        return r.frame !== null || r.now - r.playing > 2000 ? r : null;
      },
      { what: "the first frame", timeout: 30000 },
    );
    if (result.frame === null) via = "first playing event";
    firstFrame.push((result.frame ?? result.playing) - result.clicked);
    playing.push(result.playing - result.clicked);
  }
} finally {
  await app.stop();
  await emulator?.stop();
}

const fmt = (xs) => `median ${median(xs).toFixed(0)} ms (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}; ${xs.length} runs)`;
console.log(`episode click → first frame (${via}): ${fmt(firstFrame)}`);
console.log(`episode click → first "playing":        ${fmt(playing)}`);
console.log(`  of which the loading page's fixed step: 500 ms`);
