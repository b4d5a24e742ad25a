// Benchmark of watching together in two real programs under Xvfb, against the platform emulator
// on loopback: the owner (A) pauses or plays with Space; the follower (B) follows. Two figures,
// median over the runs: from A's key to B's video element changing its pause state (the owner's
// report period of 1 s is most of it), and from the "hub_info" B acted on to that change (the
// follower's own reaction). Both programs read the same system clock. Prints figures only.
//   DISPLAY=:N VELMORA_BINARY=build-x/velmora node bench/watch_together_follow.mjs [runs]
import { startApp } from "../tests/e2e/lib/app.mjs";
import { clickText, control, ensureEmulator, openAnime, signIn, waitForSelector } from "../tests/e2e/player_support.mjs";
import { median, report } from "./report.mjs";

// WebDriver key codes (the driver package lives with the end-to-end tests).
const Key = { SPACE: "\uE00D", ARROW_LEFT: "\uE012" };
const runs = Number(process.argv[2] || 10);
const WAIT = { timeout: 30000 };

// B: every frame the hub listener logs, and every pause state change of the video, with times.
const WATCH_FOLLOWER = `
  window.__frames = [];
  window.__changes = [];
  const log = console.log;
  console.log = (...args) => {
    if (args[0] === "wt2" && args[1]?.key === "hub_info") window.__frames.push(Date.now());
    log(...args);
  };
  const video = document.querySelector("video.video_container_video");
  for (const type of ["pause", "play"]) video.addEventListener(type, () => window.__changes.push({ type, at: Date.now() }));
`;

// The stream is short: each pause and play pair starts near its beginning, both players playing.
async function back_to_start(a, b) {
  await a.driver.actions().sendKeys(Key.ARROW_LEFT, Key.ARROW_LEFT).perform();
  await a.waitFor(
    async () => {
      const at = (app) =>
        app.evaluate("const v = document.querySelector('video.video_container_video'); return v.paused ? -1 : v.currentTime");
      const [ta, tb] = [await at(a), await at(b)];
      // A follower does not follow an owner at 0 s (a position under 0.5 s is reported as 0).
      return ta >= 2 && ta < 6 && tb >= 2 && tb < 6;
    },
    { what: "both playing near the start, past the first seconds", ...WAIT },
  );
}

const emulator = await ensureEmulator();
await control("/reset", { method: "POST", body: {} });
const a = await startApp();
const b = await startApp();
try {
  await Promise.all([
    signIn(a, { username: "demo", password: "demo12345" }),
    signIn(b, { username: "tester", password: "velmora123" }),
  ]);
  await openAnime(a);
  await a.evaluate("document.querySelector(\".anime_more_button_cont button[aria-label='Ещё']\").click()");
  await clickText(a, ".anime_more_button_menu_button", "Смотреть вместе");
  await waitForSelector(a, ".wt_page", 30000);
  const hub = await a.evaluate("return document.querySelector('.wt_page').dataset.hub");
  await clickText(b, ".index-top-block-button", "Войти в совместный просмотр");
  await waitForSelector(b, ".wt_enter_input", 30000);
  await b.evaluate(
    `const input = document.querySelector(".wt_enter_input");
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[0]);
     input.dispatchEvent(new Event("input", { bubbles: true }));`,
    `https://127.0.0.1:27804/watch_together/5114?hub=${hub}`,
  );
  await clickText(b, ".wt_enter_button", "Войти");
  const playing = (app) =>
    app.evaluate("const v = document.querySelector('video.video_container_video'); return !!v && v.readyState >= 3 && !v.paused");
  await a.waitFor(async () => (await playing(a)) && (await playing(b)), { what: "both playing", ...WAIT });
  await b.evaluate(WATCH_FOLLOWER);

  const total = [];
  const reaction = [];
  for (let i = 0; i < runs; i += 1) {
    const want = i % 2 === 0 ? "pause" : "play";
    if (want === "pause") await back_to_start(a, b);
    const seen = await b.evaluate("return window.__changes.length");
    await a.evaluate("document.activeElement?.blur()");
    let pressed = 0;
    // A key that lands while A's player is still settling may do nothing: it is pressed again.
    await a.waitFor(
      async () => {
        if ((await a.evaluate("return document.querySelector('video.video_container_video').paused")) === (want === "pause")) return true;
        if (Date.now() - pressed < 1000) return false;
        pressed = Date.now();
        await a.driver.actions().sendKeys(Key.SPACE).perform();
        return false;
      },
      { what: `A's ${want}`, ...WAIT },
    );
    const change = await b.waitFor(
      async () => (await b.evaluate("return window.__changes.slice(arguments[0])", seen)).find((c) => c.type === want),
      { what: `B's ${want} (run ${i + 1})`, ...WAIT },
    ).catch(async (error) => {
      const state = "const v = document.querySelector('video.video_container_video'); return [v.currentTime, v.paused, v.ended, v.readyState];";
      error.message += `; A ${await a.evaluate(state)}, B ${await b.evaluate(state)}, B's changes ${JSON.stringify(await b.evaluate("return window.__changes"))}`;
      throw error;
    });
    const frames = await b.evaluate("return window.__frames");
    const frame = frames.filter((t) => t <= change.at).at(-1);
    total.push(change.at - pressed);
    reaction.push(change.at - frame);
  }
  console.log(`owner's key to follower's player: median ${median(total)} ms over ${runs} (${total.join(", ")})`);
  console.log(`hub_info to follower's player: median ${median(reaction)} ms (${reaction.join(", ")})`);
  report("watch-together: owner's key to the follower's player", median(total), "ms");
  report("watch-together: hub_info to the follower's player", median(reaction), "ms");
} finally {
  await a.stop();
  await b.stop();
  await emulator?.stop();
}
