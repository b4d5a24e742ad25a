// The media engine's own start on this machine: a WebKitGTK view made as our program makes its own
// (build/bench/webkit_reference --page) shows a page without React or any of our code that plays
// each given HLS playlist through the same hls.js build and options as our player, and times each
// start from the engine's creation to the first video frame, as player_first_frame.mjs times
// ours. Gives per start { playing, frame } in ms (frame null without a frame callback), or null
// for a start that showed nothing in 20 s.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { appEnvironment, endWithFile, freshDir, repoRoot } from "../tests/e2e/lib/app.mjs";
import { ENGINE_OPTIONS } from "../web/src/playback/engine_options.js";

// One start after the other, each in a new video element, as each episode of ours gets one. The
// engine gets the player's options without its loader, which needs our bridge; the library's
// network loader is what ours hands every request without a stored copy.
const page = (urls) => `<!doctype html><meta charset="utf-8"><body>
<script src="/hls.min.js"></script>
<script>
(async () => {
  const times = [];
  for (const url of ${JSON.stringify(urls)}) {
    const video = document.createElement("video");
    document.body.append(video);
    // The first "playing", and the first frame presented where the frame callback exists (given
    // 2 s after "playing", as ours is).
    const seen = { playing: null, frame: null };
    video.addEventListener("playing", () => { seen.playing ??= performance.now(); }, { once: true });
    video.requestVideoFrameCallback?.(() => { seen.frame ??= performance.now(); });
    const shown = new Promise((resolve, reject) => {
      const began = performance.now();
      const check = setInterval(() => {
        const now = performance.now();
        if (seen.playing !== null && (seen.frame !== null || now - seen.playing > 2000)) {
          clearInterval(check);
          resolve(seen);
        } else if (now - began > 20000) {
          clearInterval(check);
          reject(new Error("no frame in 20 s: " + url));
        }
      }, 10);
    });
    const started = performance.now();
    const engine = new Hls({ ...${JSON.stringify(ENGINE_OPTIONS)}, startPosition: 0 });
    engine.on(Hls.Events.MEDIA_ATTACHED, () => video.play().catch(() => {}));
    engine.loadSource(url);
    engine.attachMedia(video);
    video.play().catch(() => {});
    try {
      const { playing, frame } = await shown;
      times.push({ playing: playing - started, frame: frame === null ? null : frame - started });
    } catch (error) {
      times.push(null);
    }
    engine.destroy();
    video.remove();
  }
  await fetch("/__times", { method: "POST", body: JSON.stringify(times) });
})();
</script>`;

// Serves `html` and the library on loopback http; the page posts its report to "/__times"
// (given to `onReport`, whose answer the page waits for). Gives { url, close() }.
async function serveReferencePage(html, onReport) {
  const library = readFileSync(join(repoRoot, "web", "node_modules", "hls.js", "dist", "hls.min.js"));
  const server = createServer((request, response) => {
    if (request.url === "/__times") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", async () => {
        await onReport(JSON.parse(body));
        response.writeHead(204).end();
      });
      return;
    }
    const [type, body] = request.url === "/hls.min.js" ? ["text/javascript", library] : ["text/html", html];
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" }).end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

export async function hlsReference(urls, { timeout = 120000 } = {}) {
  let report;
  const reported = new Promise((resolve) => (report = resolve));
  const server = await serveReferencePage(page(urls), report);
  const env = appEnvironment({ dataHome: freshDir("velmora-ref-data-"), runtimeDir: freshDir("velmora-ref-run-") });
  const program = join(repoRoot, "build", "bench", "webkit_reference");
  const browser = endWithFile(spawn(program, ["--page", server.url], { env, stdio: "ignore" }));
  let timer;
  try {
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error("the reference page reported no start times")), timeout);
    });
    return await Promise.race([reported, late]);
  } finally {
    clearTimeout(timer);
    browser.kill("SIGTERM");
    server.close();
  }
}

// Rounds of playback as the soak benchmark plays them: round r plays urls[r % urls.length] for
// `playMs` from its first "playing" in a new video element with the player's engine options, then
// lets both go and reports { round } (or { round, error }), and waits for the answer before the
// next round, so that what `onRound` measures is the page between two episodes.
const soakPage = (urls, rounds, playMs) => `<!doctype html><meta charset="utf-8"><body>
<script src="/hls.min.js"></script>
<script>
(async () => {
  const urls = ${JSON.stringify(urls)};
  for (let round = 0; round < ${rounds}; ++round) {
    const video = document.createElement("video");
    // A browser's own autoplay rule lets a muted video start without a gesture.
    video.muted = true;
    document.body.append(video);
    const engine = new Hls({ ...${JSON.stringify(ENGINE_OPTIONS)}, startPosition: 0 });
    engine.on(Hls.Events.MEDIA_ATTACHED, () => video.play().catch(() => {}));
    engine.loadSource(urls[round % urls.length]);
    engine.attachMedia(video);
    let error = null;
    await new Promise((resolve) => {
      const began = performance.now();
      let playing = null;
      const check = setInterval(() => {
        const now = performance.now();
        if (playing === null && !video.paused && video.currentTime > 0) playing = now;
        const played = playing !== null && now - playing >= ${playMs};
        const stuck = playing === null && now - began > 20000;
        if (!played && !stuck) return;
        if (stuck) error = "no playback in 20 s";
        clearInterval(check);
        resolve();
      }, 50);
    });
    engine.destroy();
    video.removeAttribute("src");
    video.load();
    video.remove();
    await fetch("/__times", { method: "POST", body: JSON.stringify({ round, error }) });
  }
})();
</script>`;

/**
 * Plays `rounds` rounds of `urls` (see soakPage) in `startBrowser(url)`'s page, which gives
 * { pid, stop() }; calls `onRound(round, pid, error)` after each, while the page waits: `error` is
 * null for a round that played, else why it did not (such a round measured an idle page). Fails
 * when a round reports nothing within `roundTimeout` ms.
 */
export async function hlsSoakReference(urls, { rounds, playMs, startBrowser, onRound, roundTimeout = playMs + 60000 }) {
  let finished;
  let failed;
  const done = new Promise((resolve, reject) => ((finished = resolve), (failed = reject)));
  // A browser whose web process died or hung reports nothing more: the run ends with what it has.
  let watchdog;
  let reported = 0;
  const watch = () => {
    clearTimeout(watchdog);
    watchdog = setTimeout(() => failed(new Error(`no report of round ${reported + 1} in ${roundTimeout / 1000} s`)), roundTimeout);
  };
  let browser = null;
  const server = await serveReferencePage(soakPage(urls, rounds, playMs), async ({ round, error }) => {
    clearTimeout(watchdog);
    await onRound(round, browser.pid, error);
    reported = round + 1;
    if (round === rounds - 1) finished();
    else watch();
  });
  try {
    browser = await startBrowser(server.url);
    watch();
    await done;
  } finally {
    clearTimeout(watchdog);
    await browser?.stop();
    server.close();
  }
}
