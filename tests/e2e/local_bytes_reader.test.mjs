// read_local_file's fast path in the real program: the web process extension's reader on our
// page. It must give the command's bytes for what it reads and read nothing the command refuses
// (outside the data folder, through links out of it), leave the rest (errors, pipes) to the
// command, and exist only in our top-level page.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, linkSync, mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { binary, freshDir, startApp } from "./lib/app.mjs";

const READER = "__velmora_read_local_file";

// Both ways in the page, each reduced to what the caller sees: the bytes, or the error text;
// the reader's null ("left to the command") is kept as it is.
const BOTH_WAYS = `const [paths, done] = arguments;
  const seen = (value) => value instanceof Uint8Array ? { bytes: Array.from(value) } : { other: String(value) };
  (async () => {
    const out = [];
    for (const path of paths) {
      let direct;
      try {
        const value = window.${READER}(path);
        direct = value === null ? null : seen(value);
      } catch (error) {
        direct = { threw: String(error) };
      }
      const command = await window.ipc_bridge.invoke("read_local_file", { path }).then(seen, (error) => ({ error }));
      out.push({ path, direct, command });
    }
    return out;
  })().then(done, (error) => done([{ failed: String(error) }]));`;

describe("the web process reader of local files", () => {
  let app;
  let dataFolder;
  let scratch;
  let outside;
  before(async () => {
    app = await startApp();
    dataFolder = join(app.dataHome, "net.velmora.papp");
    scratch = join(dataFolder, "reader-files");
    mkdirSync(join(scratch, "folder"), { recursive: true });
    outside = join(app.dataHome, "other-program");
    mkdirSync(outside, { recursive: true });
    writeFileSync(join(outside, "secret.txt"), "secret");
  });
  after(async () => {
    await app?.stop();
  });

  test("our page has the reader and gives a Uint8Array", async () => {
    writeFileSync(join(scratch, "three.ts"), Buffer.from([0, 127, 255]));
    const reply = await app.evaluate(`const [path] = arguments;
      const value = window.${READER}(path);
      return { kind: typeof window.${READER}, typed: value instanceof Uint8Array, bytes: Array.from(value) };`,
      join(scratch, "three.ts"));
    assert.deepEqual(reply, { kind: "function", typed: true, bytes: [0, 127, 255] });
  });

  test("the reader reads what the command reads and leaves every refusal to it", async () => {
    const big = Buffer.alloc(2 * 1024 * 1024).map((_, i) => (i * 131) & 0xff);
    writeFileSync(join(scratch, "segment.ts"), big);
    writeFileSync(join(scratch, "empty.ts"), Buffer.alloc(0));
    symlinkSync(join(outside, "secret.txt"), join(scratch, "link-out"));
    symlinkSync(join(scratch, "three.ts"), join(scratch, "link-in"));
    const paths = [
      join(scratch, "segment.ts"),
      join(scratch, "empty.ts"),
      join(scratch, "link-in"),
      join(scratch, "missing.ts"),
      join(scratch, "folder"),
      "",
      join(outside, "secret.txt"),
      join(scratch, "..", "..", "other-program", "secret.txt"),
      join(scratch, "link-out"),
      "/etc/hostname",
      "relative/name.ts",
      join(scratch, "three.ts\0.json"),
    ];
    const answers = await app.evaluateAsync(BOTH_WAYS, paths);
    assert.equal(answers.length, paths.length, JSON.stringify(answers));
    const read = new Set([join(scratch, "segment.ts"), join(scratch, "empty.ts"), join(scratch, "link-in")]);
    for (const { path, direct, command } of answers) {
      if (read.has(path)) {
        assert.ok(command.bytes, path);
        assert.deepEqual(direct, command, path);
      } else {
        assert.equal(direct, null, path);
        assert.ok(command.error, path);
      }
    }
    const byPath = new Map(answers.map((a) => [a.path, a.command]));
    assert.deepEqual(byPath.get(join(scratch, "segment.ts")).bytes, Array.from(big));
    assert.deepEqual(byPath.get(join(scratch, "link-out")), { error: "Доступ запрещён: путь вне папки данных" });
    assert.deepEqual(byPath.get(join(scratch, "three.ts\0.json")), { error: "file name contained an unexpected NUL byte" });
  });

  // Any caller of the bridge's invoke gets the reader, not only the page's wrapper: with the
  // reader counted, a file it reads is one hit and no command call, and what it leaves (a missing
  // file) is one hit and the command's own error.
  test("ipc_bridge.invoke(\"read_local_file\") goes through the reader", async () => {
    writeFileSync(join(scratch, "four.ts"), Buffer.from([4, 3, 2, 1]));
    const seen = await app.evaluateAsync(`const [paths, done] = arguments;
      const real = window.${READER};
      const hits = [];
      Object.defineProperty(window, "${READER}", { configurable: true, value: (path) => (hits.push(path), real(path)) });
      (async () => {
        const out = [];
        for (const path of paths) {
          const answer = await window.ipc_bridge.invoke("read_local_file", { path }).then(
            (value) => ({ typed: value instanceof Uint8Array, bytes: Array.from(value) }), (error) => ({ error }));
          out.push(answer);
        }
        return { out, hits };
      })().then(done, (error) => done({ failed: String(error) })).finally(() =>
        Object.defineProperty(window, "${READER}", { configurable: true, value: real }));`,
      [join(scratch, "four.ts"), join(scratch, "missing.ts")]);
    assert.deepEqual(seen, {
      out: [{ typed: true, bytes: [4, 3, 2, 1] }, { error: "No such file or directory (os error 2)" }],
      hits: [join(scratch, "four.ts"), join(scratch, "missing.ts")],
    });
  });

  test("a pipe is left to the command, which reads it off the page's thread", async () => {
    const fifo = join(scratch, "pipe.fifo");
    execFileSync("mkfifo", [fifo]);
    const direct = await app.evaluate(`return window.${READER}(arguments[0])`, fifo);
    assert.equal(direct, null);
    await app.evaluate(`window.__pipe = null;
      window.ipc_bridge.invoke("read_local_file", { path: arguments[0] })
        .then((bytes) => { window.__pipe = new TextDecoder().decode(bytes); }, (error) => { window.__pipe = "failed: " + error; });`,
      fifo);
    execFileSync("timeout", ["10", "sh", "-c", 'printf piped > "$0"', fifo]);
    await app.waitFor(() => app.evaluate("return window.__pipe"), { timeout: 30000, what: "the pipe's bytes" });
    assert.equal(await app.evaluate("return window.__pipe"), "piped");
  });

  test("frames inside our page have no reader; a reload keeps it for the page", async () => {
    const frames = await app.evaluateAsync(`const done = arguments[0];
      const frame = document.createElement("iframe");
      frame.srcdoc = "<p>inner</p>";
      frame.onload = () => { done({ inner: typeof frame.contentWindow.${READER} }); frame.remove(); };
      document.body.appendChild(frame);`);
    assert.deepEqual(frames, { inner: "undefined" });
    await app.evaluate("location.reload()");
    await app.waitFor(
      () => app.evaluate(`return document.readyState === "complete" && !!window.ipc_bridge && typeof window.${READER}`),
      { timeout: 30000, what: "the reloaded page" },
    );
    assert.equal(await app.evaluate(`return typeof window.${READER}`), "function");
  });
});

// The updater replaces the program file alone, so an installed extension may come from another
// build than the program that loads it: the page then has no reader and reads through the command.
describe("a reader of another build than the program", () => {
  let app;
  let dataFolder;
  before(async () => {
    const folder = freshDir("velmora-other-build-");
    const program = join(folder, "velmora");
    // A second name of the same file (a copy where links cannot be made): the program looks for
    // its extension beside the name it was started by.
    try {
      linkSync(binary, program);
    } catch {
      copyFileSync(binary, program);
      chmodSync(program, 0o755);
    }
    symlinkSync(join(dirname(binary), "other-build", "web-extensions"), join(folder, "web-extensions"));
    app = await startApp({ program });
    dataFolder = join(app.dataHome, "net.velmora.papp");
  });
  after(async () => {
    await app?.stop();
  });

  test("is not given to the page, whose read still answers through the command", async () => {
    mkdirSync(dataFolder, { recursive: true });
    const file = join(dataFolder, "segment.ts");
    writeFileSync(file, Buffer.from([1, 2, 3]));
    assert.equal(await app.evaluate(`return typeof window.${READER}`), "undefined");
    assert.deepEqual(await app.invoke("read_local_file", { path: file }), {
      ok: true,
      value: { bytes: [1, 2, 3] },
      binary: true,
    });
  });
});
