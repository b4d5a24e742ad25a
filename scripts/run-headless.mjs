// The program under Xvfb: waits for the page to settle, saves a screenshot, runs until interrupted.
import { homedir } from "node:os";
import { join } from "node:path";
import { freshDir, startApp } from "../tests/e2e/lib/app.mjs";

const dataHome = process.env.XDG_DATA_HOME || join(homedir(), ".local", "share");
const runtimeDir = process.env.XDG_RUNTIME_DIR || freshDir("velmora-run-");
const app = await startApp({ dataHome, runtimeDir, args: process.argv.slice(2) });
await app.waitFor(() => app.evaluate("return document.getElementById('root')?.childElementCount > 0"), {
  what: "the first render",
});
// The screenshot shows what a user sees once the window has opened: the sign-in form or the signed-in
// interface, in its fonts, with its opening animations finished (a spinner's endless one aside).
await app
  .waitFor(
    () =>
      app.evaluate(`return document.fonts.status === "loaded" &&
        !!document.querySelector(".auth_container_2, .navigation") &&
        document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getComputedTiming().iterations === Infinity);`),
    { what: "the page to settle", timeout: 60000 },
  )
  .catch((error) => console.log(`run: ${error.message}; taking the screenshot as it is`));
const shot = await app.screenshot("run-window");
console.log(`run: the window is on ${process.env.DISPLAY}; screenshot: ${shot}`);
console.log("run: press Ctrl-C to stop");
const stop = async () => {
  await app.stop();
  process.exit(0);
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
setInterval(() => {}, 1 << 30);
