// The page's web process in WebKit's sandbox, in the real program: it runs in namespaces of its
// own (network, mount and process always; its own user namespace, without capabilities, for a
// normal user, since bubblewrap run by root makes none), sees neither the user's home nor the
// rest of the user folders, and sees the data folder read-only. Everything the page does inside
// it still works: the page and its bridge, the web process reader of the data folder, playback,
// and the outside player's frame with its messages. A display it could not reach stops the
// program at start.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";
import { appEnvironment, binary, freshDir, startApp, webProcesses } from "./lib/app.mjs";
import {
  EPISODE_ROW,
  FMA,
  clickSelector,
  clickText,
  ensureEmulator,
  openAnime,
  sentByPage,
  signIn,
  waitForPlayback,
  waitForSelector,
} from "./player_support.mjs";

const READER = "__velmora_read_local_file";
const NAMESPACES = ["user", "net", "mnt", "pid", "ipc"];

const namespaces = (pid) => Object.fromEntries(NAMESPACES.map((kind) => [kind, readlinkSync(`/proc/${pid}/ns/${kind}`)]));
const statusField = (pid, field) => new RegExp(`^${field}:\\s*(.*)$`, "m").exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1];
// The mount of the web process's own tree at `path`, as its mount table lists it.
const mountAt = (pid, path) =>
  readFileSync(`/proc/${pid}/mountinfo`, "utf8").split("\n").map((line) => line.split(" "))
    .find((fields) => fields[4] === path);

describe("the web process in its sandbox", () => {
  let emulator;
  let app;
  let web;
  let dataFolder;
  const home = homedir();
  // A file of the user's own, where the user keeps everything: the web process must not see it.
  const planted = join(home, `.velmora-sandbox-probe-${process.pid}`);
  before(async () => {
    emulator = await ensureEmulator();
    writeFileSync(planted, "the user's own");
    app = await startApp();
    dataFolder = join(app.dataHome, "net.velmora.papp");
    web = await app.waitFor(
      () => {
        const found = webProcesses(app);
        return found.length ? found : null;
      },
      { what: "the web process" },
    );
  });
  after(async () => {
    rmSync(planted, { force: true });
    await app?.stop();
    await emulator?.stop();
  });

  test("runs in namespaces of its own, and without capabilities as a normal user", (t) => {
    const program = namespaces(app.pids[0]);
    for (const pid of web) {
      const own = namespaces(pid);
      t.diagnostic(`web process ${pid}: uid ${statusField(pid, "Uid")}, CapEff ${statusField(pid, "CapEff")}, ` +
        `NSpid ${statusField(pid, "NSpid")}, shared with the program: ${NAMESPACES.filter((k) => own[k] === program[k]).join(" ") || "none"}`);
      assert.notEqual(own.net, program.net, "its own network namespace");
      assert.notEqual(own.mnt, program.mnt, "its own mount namespace");
      assert.notEqual(own.pid, program.pid, "its own process namespace");
      if (process.getuid() !== 0) {
        assert.notEqual(own.user, program.user, "its own user namespace");
        assert.equal(BigInt(`0x${statusField(pid, "CapEff")}`), 0n, "no capabilities");
      }
    }
  });

  test("sees neither the home nor the user's other folders; the data folder only read-only", (t) => {
    mkdirSync(dataFolder, { recursive: true });
    writeFileSync(join(dataFolder, "visible.ts"), "ts");
    const sibling = join(app.dataHome, "other-program");
    mkdirSync(sibling, { recursive: true });
    for (const pid of web) {
      const root = `/proc/${pid}/root`;
      const list = (path) => (existsSync(`${root}${path}`) ? readdirSync(`${root}${path}`).join(" ") : "(absent)");
      t.diagnostic(`web process ${pid} sees / ${list("/")}; ${home}: ${list(home)}; /tmp: ${list("/tmp")}; ` +
        `/run: ${list("/run")}; ${app.dataHome}: ${list(app.dataHome)}; /etc: ${list("/etc").split(" ").length} entries`);
      assert.ok(existsSync(`${root}/usr`), "its own tree is readable here");
      assert.equal(existsSync(`${root}${planted}`), false, `the home's ${planted} is visible`);
      const shown = existsSync(`${root}${home}`) ? readdirSync(`${root}${home}`) : [];
      assert.ok(!shown.some((name) => name.startsWith(".velmora-sandbox-probe")), `home shows ${shown}`);
      assert.equal(existsSync(`${root}${sibling}`), false, "a folder beside the data folder");
      assert.equal(readFileSync(`${root}${join(dataFolder, "visible.ts")}`, "utf8"), "ts");
      const mount = mountAt(pid, dataFolder);
      assert.ok(mount, "the data folder is bound in");
      assert.ok(mount[5].split(",").includes("ro"), `mounted ${mount[5]}`);
    }
  });

  test("the page, its reader, playback and the outside player's frame work inside it", async () => {
    mkdirSync(dataFolder, { recursive: true });
    writeFileSync(join(dataFolder, "segment.ts"), Buffer.from([9, 8, 7]));
    const read = await app.evaluate(`const value = window.${READER}(arguments[0]);
      return value instanceof Uint8Array ? Array.from(value) : String(value);`, join(dataFolder, "segment.ts"));
    assert.deepEqual(read, [9, 8, 7], "the reader's fast path");

    await signIn(app);
    await openAnime(app, FMA);
    await app.evaluate("document.querySelectorAll(arguments[0])[5].click();", EPISODE_ROW);
    await waitForSelector(app, "video.video_container_video");
    // A fresh user's first playback also builds GStreamer's plugin registry, inside the sandbox.
    await waitForPlayback(app, { by: 1, timeout: 90000 });

    await clickSelector(app, ".settings_button");
    await clickText(app, ".video_obj_content .button", "Остальное");
    await clickText(app, ".video_obj_content .button", "Сменить плеер на Kodik");
    await waitForSelector(app, "iframe.iframe_player");
    // The frame's player reports its time to our page, which saves it.
    const saves = () => sentByPage(app, { contains: "episodes/saves/save", method: "POST" });
    const before = (await saves()).length;
    const save = await app.waitFor(async () => (await saves())[before], { what: "a save from the frame's messages", timeout: 40000 });
    assert.equal(JSON.parse(save.body).anime_id, FMA);
    // Still the same sandboxed web processes: none was replaced by an unconfined one.
    for (const pid of webProcesses(app)) assert.notEqual(namespaces(pid).net, namespaces(app.pids[0]).net, `web process ${pid}`);
    await app.screenshot("web-process-sandbox");
  });

  // The program reaches the display through the abstract socket; in a mount namespace of its own
  // the socket file is hidden, or another listener stands in its place, as when another run's
  // server took the number. The program must say so and stop, not start a page that cannot show.
  test("a display the sandbox cannot reach stops the program at start with one clear line", (t) => {
    if (spawnSync("unshare", ["-m", "true"]).status !== 0) return t.skip("needs a mount namespace of its own (root)");
    const number = /^:(\d+)/.exec(process.env.DISPLAY)[1];
    const file = `/tmp/.X11-unix/X${number}`;
    const standIn = `python3 -c 'import socket, time; s = socket.socket(socket.AF_UNIX); s.bind("${file}"); s.listen(); time.sleep(60)' &
      while [ ! -S ${file} ]; do sleep 0.05; done`;
    const cases = [
      { what: "no socket file", setup: "", says: `the display "${process.env.DISPLAY}" has no socket file ${file}` },
      { what: "another listener's file", setup: standIn, says: "but its socket file" },
    ];
    for (const { what, setup, says } of cases) {
      const run = spawnSync("unshare", ["-m", "sh", "-c",
        `mount -t tmpfs tmpfs /tmp/.X11-unix || exit 9\n${setup}\n"$0"; code=$?; kill $! 2>/dev/null; exit $code`, binary], {
        env: appEnvironment({ dataHome: freshDir("velmora-data-"), runtimeDir: freshDir("velmora-run-") }),
        encoding: "utf8",
        timeout: 30000,
      });
      assert.equal(run.status, 101, `${what}: ${run.signal ?? ""} ${run.stderr}`);
      const lines = run.stderr.split("\n").filter((line) => line.startsWith("error while running velmora application:"));
      assert.equal(lines.length, 1, `${what}: ${run.stderr}`);
      assert.ok(lines[0].includes(says), `${what}: ${lines[0]}`);
      assert.match(lines[0], /sandboxed process reaches a display only through that file/);
    }
  });
});
