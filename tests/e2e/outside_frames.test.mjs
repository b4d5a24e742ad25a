// What a frame of another origin inside our page reaches in the real program, as an outside
// player or its advertisements would try it: the user's clipboard at load, and a download that
// WebKit would save into the user's folders unasked.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { readdirSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";
import { endWithFile, freshDir, startApp } from "./lib/app.mjs";

const CLIPBOARD_TEXT = "the user's own clipboard text";

// The files under `dir`, by path relative to it.
function filesUnder(dir, prefix = "") {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesUnder(join(dir, entry.name), `${prefix}${entry.name}/`) : [`${prefix}${entry.name}`]);
}

describe("frames of another origin", () => {
  let app;
  let home;
  let server;
  let origin;
  const attachments = [];
  before(async () => {
    server = createServer((req, res) => {
      if (req.url === "/clipboard.html") {
        res.writeHead(200, { "content-type": "text/html" });
        res.end(`<script>
          navigator.clipboard.readText().then(
            (text) => parent.postMessage({ clipboard: { text } }, "*"),
            (error) => parent.postMessage({ clipboard: { refused: String(error) } }, "*"));
        </script>`);
      } else if (req.url === "/attachment") {
        res.writeHead(200, {
          "content-type": "application/octet-stream",
          "content-disposition": 'attachment; filename="planted.sh"',
          connection: "close",
        });
        res.end("#!/bin/sh\necho planted\n", () => attachments.push("sent"));
      } else {
        res.writeHead(404).end();
      }
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    origin = `http://127.0.0.1:${server.address().port}`;
    // A home of its own, to see what lands there; the usual cache keeps GStreamer's registry.
    home = freshDir("velmora-frames-home-");
    app = await startApp({
      env: { HOME: home, XDG_CACHE_HOME: process.env.XDG_CACHE_HOME || join(homedir(), ".cache") },
    });
  });
  after(async () => {
    await app?.stop();
    server?.close();
  });

  const frameReport = (url, key) =>
    app.evaluateAsync(`const [url, key, done] = arguments;
      window.addEventListener("message", (e) => { if (e.data && e.data[key]) done(e.data[key]); });
      const frame = document.createElement("iframe");
      frame.src = url;
      document.body.appendChild(frame);
      setTimeout(() => done(null), 15000);`, url, key);

  test("a frame's clipboard read at load gets nothing", async () => {
    // xclip keeps serving the selection in the background until another program takes it.
    const owner = endWithFile(spawn("xclip", ["-selection", "clipboard", "-i", "-quiet"], { stdio: ["pipe", "ignore", "ignore"] }));
    try {
      owner.stdin.end(CLIPBOARD_TEXT);
      await app.waitFor(() => spawnSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8" }).stdout === CLIPBOARD_TEXT,
        { what: "the clipboard holding the user's text" });
      const report = await frameReport(`${origin}/clipboard.html`, "clipboard");
      assert.ok(report, "the frame reported back");
      assert.equal(report.text, undefined, `the frame read ${JSON.stringify(report.text)}`);
      assert.match(report.refused, /NotAllowedError/);
    } finally {
      owner.kill();
    }
  });

  test("an attachment a frame is pointed at is not saved anywhere", async () => {
    const before = filesUnder(home);
    await app.evaluate(`const frame = document.createElement("iframe");
      frame.src = arguments[0]; document.body.appendChild(frame);`, `${origin}/attachment`);
    await app.waitFor(() => attachments.length > 0, { what: "the attachment sent" });
    // The program says when it has turned a download down; a download kept would be in the home
    // by the time a later frame has loaded.
    await app.waitFor(() => app.output().stderr.includes(`download refused: ${origin}/attachment`),
      { what: "the download turned down" });
    assert.ok(await frameReport(`${origin}/clipboard.html`, "clipboard"));
    const added = filesUnder(home).filter((f) => !before.includes(f));
    assert.deepEqual(added.filter((f) => /planted|wkdownload/.test(f)), []);
  });
});
