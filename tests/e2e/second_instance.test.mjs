// A second start of the real program beside a running one: the hand-over, the deep-link event in
// the page, the line on the running instance's standard output, and the second's exit.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, closeSync, constants as fsConstants, existsSync, openSync, readSync, statSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";
import { appEnvironment, binary, freshDir, runSecondInstance, startApp } from "./lib/app.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const socketIn = (runtimeDir) => join(runtimeDir, "net.velmora.papp.sock");

async function until(check, what, timeout = 20000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const value = await check();
    if (value) return value;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// What is in the pipe now, read without waiting.
function readWhatIsThere(fd) {
  const buffer = Buffer.alloc(65536);
  let text = "";
  for (;;) {
    try {
      const n = readSync(fd, buffer);
      if (n <= 0) return text;
      text += buffer.toString("utf8", 0, n);
    } catch (error) {
      if (error.code === "EAGAIN") return text;
      throw error;
    }
  }
}

describe("second instance beside a driven app", () => {
  let app;
  // The running instance's standard output is a pipe this file reads (and can leave full); the
  // program gets its own blocking end of it, as a shell's pipe gives one.
  let pipe;
  before(async () => {
    const folder = freshDir("velmora-out-");
    const fifo = join(folder, "stdout.fifo");
    execFileSync("mkfifo", [fifo]);
    pipe = openSync(fifo, fsConstants.O_RDWR | fsConstants.O_NONBLOCK);
    const wrapper = join(folder, "velmora-to-pipe");
    writeFileSync(wrapper, `#!/bin/sh\nexec "${binary}" "$@" > "${fifo}"\n`);
    chmodSync(wrapper, 0o755);
    app = await startApp({ program: wrapper });
    // Records every deep-link payload the page receives.
    const listening = await app.evaluateAsync(`const done = arguments[0];
      window.__deepLinks = [];
      const bridge = window.ipc_bridge;
      const handler = bridge.transformCallback((message) => window.__deepLinks.push(message.payload));
      bridge.invoke("plugin:event|listen", { event: "deep-link://new-url", target: { kind: "Any" }, handler })
        .then(() => done(true), (error) => done(String(error)));`);
    assert.equal(listening, true);
  });
  after(async () => {
    await app?.stop();
    if (pipe !== undefined) closeSync(pipe);
  });

  const received = () => app.evaluate("return window.__deepLinks.slice()");
  const nextLinks = async (count) =>
    until(async () => {
      const links = await received();
      return links.length >= count && links;
    }, `${count} deep-link event(s)`);

  test("a link of the scheme reaches the page with its query; the second start ends with 0", async () => {
    const before = (await received()).length;
    const run = await runSecondInstance(app, { args: ["velm://anime?id=5"] });
    assert.equal(run.code, 0, run.stderr);
    assert.equal(run.stderr, "");
    const links = await nextLinks(before + 1);
    assert.deepEqual(links[before], ["velm://anime?id=5"]);
    const handles = await app.driver.getAllWindowHandles();
    assert.equal(handles.length, 1, "no second window");
    const current = await app.invoke("plugin:deep-link|get_current");
    assert.deepEqual(current, { ok: true, value: ["velm://anime?id=5"] });
  });

  test("an argument holding '|' arrives whole", async () => {
    const before = (await received()).length;
    const run = await runSecondInstance(app, { args: ["velm://auth?access=a|b&refresh=c"] });
    assert.equal(run.code, 0, run.stderr);
    const links = await nextLinks(before + 1);
    assert.deepEqual(links[before], ["velm://auth?access=a|b&refresh=c"]);
  });

  test("two arguments, a non-URL, another scheme or no argument emit nothing", async () => {
    const before = (await received()).length;
    for (const args of [
      ["velm://anime?id=1", "velm://anime?id=2"],
      ["anime?id=3"],
      ["https://example.com/anime?id=4"],
      [],
    ]) {
      const run = await runSecondInstance(app, { args });
      assert.equal(run.code, 0, `${args}: ${run.stderr}`);
    }
    // A valid link afterwards: it must be the only event since the runs above.
    const run = await runSecondInstance(app, { args: ["velm://profile?username=mark"] });
    assert.equal(run.code, 0, run.stderr);
    const links = await nextLinks(before + 1);
    assert.deepEqual(links.slice(before), [["velm://profile?username=mark"]]);
  });

  // The line is written on the main loop during the hand-over. With nobody reading the pipe, a
  // blocking write would hold the window there; instead the hand-over completes, the page keeps
  // being answered, and the line follows whole once the pipe is read.
  test("a full standard output neither holds the running instance nor loses the line", async () => {
    readWhatIsThere(pipe);
    const block = Buffer.alloc(4096, ".");
    let filled = 0;
    for (;;) {
      try {
        filled += writeSync(pipe, block);
      } catch (error) {
        if (error.code === "EAGAIN") break;
        throw error;
      }
    }
    const before = (await received()).length;
    const run = await runSecondInstance(app, { args: ["velm://anime?id=9"] });
    assert.equal(run.code, 0, run.stderr);
    assert.deepEqual((await nextLinks(before + 1))[before], ["velm://anime?id=9"]);
    assert.deepEqual(await app.invoke("plugin:deep-link|get_current"), { ok: true, value: ["velm://anime?id=9"] });

    let output = "";
    const line = `A new app instance was opened with ["${binary}", "velm://anime"] and the deep link event was already triggered\n`;
    await until(() => (output += readWhatIsThere(pipe)).length >= filled + line.length, "the held line");
    assert.equal(output.slice(filled), line);
  });
});

describe("second instance beside a plain run", () => {
  // The running instance's standard output, which the driven app does not expose.
  let first;
  let output = "";
  let folders;

  function startPlain() {
    output = "";
    const child = spawn(binary, [], {
      env: appEnvironment(folders),
      stdio: ["ignore", "pipe", "pipe"],
    });
    child.stdout.on("data", (chunk) => (output += chunk));
    return child;
  }

  const ended = (child) =>
    new Promise((r) => (child.exitCode !== null || child.signalCode ? r() : child.on("exit", r)));

  before(async () => {
    if (!process.env.DISPLAY) throw new Error("DISPLAY is not set: run under Xvfb");
    folders = { dataHome: freshDir("velmora-data-"), runtimeDir: freshDir("velmora-run-") };
    first = startPlain();
    await until(() => existsSync(socketIn(folders.runtimeDir)), "the running instance's socket");
  });
  after(async () => {
    first?.kill("SIGTERM");
    if (first) await ended(first);
  });

  const second = (args) => runSecondInstance(folders, { args });

  test("the running instance prints the list with the link's query cut", async () => {
    const run = await second(["velm://anime?id=5#top"]);
    assert.equal(run.code, 0, run.stderr);
    assert.equal(run.stdout, "");
    const line = await until(() => output.includes("\n") && output, "the line");
    assert.equal(
      line,
      `A new app instance was opened with ["${binary}", "velm://anime"] and the deep link event was already triggered\n`,
    );
  });

  test("arguments with '|' are listed whole, in order", async () => {
    const start = output.length;
    const run = await second(["a|b", "c"]);
    assert.equal(run.code, 0, run.stderr);
    const line = await until(() => output.slice(start).includes("\n") && output.slice(start), "the line");
    assert.equal(
      line,
      `A new app instance was opened with ["${binary}", "a|b", "c"] and the deep link event was already triggered\n`,
    );
  });

  test("a killed instance's socket does not stop the next start from running and receiving", async () => {
    first.kill("SIGKILL");
    await ended(first);
    const socket = socketIn(folders.runtimeDir);
    assert.ok(existsSync(socket), "the dead instance left its socket");
    // The socket's change time: a replaced socket may reuse the old inode number.
    const made = () => statSync(socket, { bigint: true, throwIfNoEntry: false })?.ctimeNs;
    const stale = made();
    first = startPlain();
    await until(() => made() !== undefined && made() !== stale, "a fresh socket");
    const run = await second(["velm://anime?id=7"]);
    assert.equal(run.code, 0, run.stderr);
    await until(() => output.includes('"velm://anime"]'), "the new instance's line");
    assert.equal(first.exitCode, null, "the new instance keeps running");
  });
});
