// The program under Xvfb: waits for the page, saves a screenshot, runs until interrupted.
import { homedir } from "node:os";
import { join } from "node:path";
import { freshDir, startApp } from "../tests/e2e/lib/app.mjs";

const dataHome = process.env.XDG_DATA_HOME || join(homedir(), ".local", "share");
const runtimeDir = process.env.XDG_RUNTIME_DIR || freshDir("velmora-run-");
const app = await startApp({ dataHome, runtimeDir, args: process.argv.slice(2) });
await app.waitFor(() => app.evaluate("return document.getElementById('root')?.childElementCount > 0"), {
  what: "the first render",
});
await new Promise((r) => setTimeout(r, 1500)); // fonts, images and the first data settle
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
