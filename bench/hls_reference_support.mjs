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
import { ENGINE_OPTIONS } from "../web/src/player/engine_options.js";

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

export async function hlsReference(urls, { timeout = 120000 } = {}) {
  const library = readFileSync(join(repoRoot, "web", "node_modules", "hls.js", "dist", "hls.min.js"));
  let report;
  const reported = new Promise((resolve) => (report = resolve));
  const server = createServer((request, response) => {
    if (request.url === "/__times") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        response.writeHead(204).end();
        report(JSON.parse(body));
      });
      return;
    }
    const [type, body] =
      request.url === "/hls.min.js" ? ["text/javascript", library] : ["text/html", page(urls)];
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" }).end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const env = appEnvironment({ dataHome: freshDir("velmora-ref-data-"), runtimeDir: freshDir("velmora-ref-run-") });
  const program = join(repoRoot, "build", "bench", "webkit_reference");
  const browser = endWithFile(
    spawn(program, ["--page", `http://127.0.0.1:${server.address().port}/`], { env, stdio: "ignore" }),
  );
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
