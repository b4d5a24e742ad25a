// A real self-update: a copy of the program built to trust the test key (tests/fixtures/
// updater-test-key) finds a signed newer release on the emulator's update server, shows the update
// screen, replaces its own file in one rename and exits with 0; started again it is the new
// version. Broken releases (bad signature, artifact cut off mid-transfer, server error, a signed older build
// served as newer) leave the file byte for byte as it was and the screen on its last step, and a
// start with nothing offered is normal. Releases are signed with "velmora <version> <platform>"
// as their trusted comment, which is what decides the version.
//
// Each start checks once, so each case is one start of the copy (through a small wrapper that
// keeps the program's exit code). The manifest is held back until the page's console is
// recorded, so the gate's own report of the end of its run can be waited for.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { alive, freshDir, repoRoot, startApp } from "./lib/app.mjs";
import { captureConsole, consoleLines, control, ensureEmulator, waitForSelector } from "./player_support.mjs";

const builds = join(repoRoot, "build", "update-test");
const key = join(repoRoot, "tests", "fixtures", "updater-test-key", "test-only.key");
const WAIT = { timeout: 30000 };
const FOUND = "Найдено обновление";
const DOWNLOADING = "Загрузка обновления";
const DOWNLOADED = "Обновление загружено";
const INSTALLING = "Установка обновления";

const digest = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");

// Runs the program beside it and writes its pid and, once it has ended, its exit code.
const WRAPPER = `#!/bin/sh
here="$(dirname "$0")"
"$here/velmora" "$@" &
child=$!
echo $child > "$here/program.pid"
trap 'kill $child 2>/dev/null' TERM INT HUP
wait $child
code=$?
while kill -0 $child 2>/dev/null; do wait $child; code=$?; done
echo $code > "$here/exit-code"
`;

const screen = (app) =>
  app.evaluate(`const row = document.querySelector(".update_container_3");
    return row ? { current: row.textContent,
      finished: [...document.querySelectorAll(".update_step_done")].map((e) => e.textContent.replace(/^check/, "")) } : null;`);

// Resolves once the page has drawn what it now holds.
const painted = (app) =>
  app.evaluateAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");

describe("self-update", () => {
  let emulator;
  let dir;
  let program;
  let wrapper;
  let next;
  let signature;
  let replayed;
  let original;
  const users = { dataHome: null, runtimeDir: null };
  let app;

  const holdManifest = () => control("/faults", { method: "POST", body: { host: "update", mode: "stall", path: "/veriz/" } });
  const release = (fault) => control(`/faults/${fault.id}`, { method: "DELETE" });

  async function start() {
    rmSync(join(dir, "exit-code"), { force: true });
    app = await startApp({ program: wrapper, ...users });
    return app;
  }
  // Ends this start; the copy too, should the driver leave it behind.
  async function stop() {
    await app?.stop();
    app = null;
    const pidFile = join(dir, "program.pid");
    if (!existsSync(pidFile)) return;
    const pid = Number(readFileSync(pidFile, "utf8"));
    if (alive(pid)) process.kill(pid, "SIGKILL");
    rmSync(pidFile);
  }
  const exitCode = () => (existsSync(join(dir, "exit-code")) ? readFileSync(join(dir, "exit-code"), "utf8").trim() : null);

  // Starts with the manifest held back, records the console, lets the check go on and waits for
  // the gate to report the failed download.
  async function startAndFail() {
    const held = await holdManifest();
    await start();
    await captureConsole(app);
    await release(held);
    await app.waitFor(
      async () => (await consoleLines(app)).some((line) => line.startsWith("Ошибка обновления:")),
      { ...WAIT, what: "the failed update's report" },
    );
    return screen(app);
  }

  before(async () => {
    emulator = await ensureEmulator();
    await control("/reset", { method: "POST", body: {} });
    dir = freshDir("velmora-e2e-self-update-");
    users.dataHome = freshDir("velmora-data-");
    users.runtimeDir = freshDir("velmora-run-");
    program = join(dir, "velmora");
    copyFileSync(join(builds, "velmora-update-test-current"), program);
    chmodSync(program, 0o755);
    wrapper = join(dir, "run-velmora");
    writeFileSync(wrapper, WRAPPER, { mode: 0o755 });
    original = digest(program);

    const files = freshDir("velmora-e2e-release-");
    next = join(files, "velmora-1.4.0");
    copyFileSync(join(builds, "velmora-update-test-next"), next);
    signature = `${next}.minisig`;
    execFileSync("minisign", ["-S", "-s", key, "-m", next, "-x", signature, "-t", "velmora 1.4.0 linux-x86_64"], { stdio: "ignore" });
    // This very build, signed as what it is, to be served again as if it were newer.
    replayed = join(files, "velmora-1.3.0");
    copyFileSync(join(builds, "velmora-update-test-current"), replayed);
    execFileSync("minisign", ["-S", "-s", key, "-m", replayed, "-x", `${replayed}.minisig`, "-t", "velmora 1.3.0 linux-x86_64"], { stdio: "ignore" });
  });
  after(async () => {
    await stop();
    await control("/reset", { method: "POST", body: {} }).catch(() => {});
    await emulator?.stop();
  });

  test("a bad signature: the file is unchanged, the screen stays on its last step", async () => {
    await control("/update", { method: "POST", body: { mode: "bad-signature", version: "1.4.0", artifactPath: next, signaturePath: signature } });
    const shown = await startAndFail();
    assert.deepEqual(shown, { current: `${INSTALLING}...`, finished: [FOUND, DOWNLOADING, DOWNLOADED] });
    assert.ok((await consoleLines(app)).some((l) => l.startsWith("found update 1.4.0 from 2026-12-01T00:00:00Z")));
    assert.equal(digest(program), original);
    assert.equal(app.running(), true);
    assert.deepEqual(readdirSync(dir).sort(), ["program.pid", "run-velmora", "velmora"]);
    await painted(app);
    await app.screenshot("update-screen-dark");
    // The next start is drawn in the light theme.
    await app.evaluate("localStorage.setItem('theme', 'light')");
    await stop();
  });

  test("an artifact cut off mid-transfer: the download fails, the file is unchanged", async () => {
    // The server announces the whole length and ends the connection after half of it.
    await control("/update", { method: "POST", body: { mode: "cut-off", version: "1.4.0", artifactPath: next, signaturePath: signature } });
    const shown = await startAndFail();
    assert.deepEqual(shown, { current: `${DOWNLOADED}...`, finished: [FOUND, DOWNLOADING] });
    assert.ok((await consoleLines(app)).some((l) => l.includes("Download failed: the transfer ended before the whole body arrived")));
    assert.equal(await app.evaluate("return document.documentElement.className"), "theme-light");
    await painted(app);
    await app.screenshot("update-screen-light");
    assert.equal(digest(program), original);
    assert.deepEqual(readdirSync(dir).sort(), ["program.pid", "run-velmora", "velmora"]);
    assert.equal(app.running(), true);
    await stop();
  });

  test("a signed older build offered as newer: refused, the file is unchanged", async () => {
    await control("/update", { method: "POST", body: { mode: "update", version: "1.4.0", artifactPath: replayed, signaturePath: `${replayed}.minisig` } });
    const shown = await startAndFail();
    assert.deepEqual(shown, { current: `${INSTALLING}...`, finished: [FOUND, DOWNLOADING, DOWNLOADED] });
    assert.ok((await consoleLines(app)).some((l) => l.includes("The update is refused: the signed version 1.3.0 is not the offered version 1.4.0")));
    assert.equal(digest(program), original);
    assert.equal(app.running(), true);
    await stop();
  });

  test("a server error for the artifact: the file is unchanged, the screen stays on its first step", async () => {
    await control("/update", { method: "POST", body: { mode: "update", version: "1.4.0", artifactPath: next, signaturePath: signature } });
    const broken = await control("/faults", { method: "POST", body: { host: "update", mode: "status", status: 500, path: "/artifacts/" } });
    try {
      const shown = await startAndFail();
      assert.deepEqual(shown, { current: `${FOUND}...`, finished: [] });
      assert.ok((await consoleLines(app)).some((l) => l.includes("Download request failed with status: 500")));
    } finally {
      await release(broken);
    }
    assert.equal(digest(program), original);
    await stop();
  });

  test("with nothing offered the old program starts normally and sweeps what a crash left", async () => {
    await control("/update", { method: "POST", body: { mode: "none" } });
    // Temporary files of writes cut short: a stale one of ours goes; a fresh one and another's stay.
    const cache = join(users.dataHome, "net.velmora.papp", "cache");
    mkdirSync(cache, { recursive: true });
    const stale = join(cache, ".frags.json.0123456789abcdef.tmp");
    const fresh = join(cache, ".frags.json.fedcba9876543210.tmp");
    const foreign = join(cache, ".frags.json.tmp");
    const twoDaysAgo = new Date(Date.now() - 2 * 24 * 3600 * 1000);
    for (const file of [stale, fresh, foreign]) writeFileSync(file, "[]");
    for (const file of [stale, foreign]) utimesSync(file, twoDaysAgo, twoDaysAgo);
    await start();
    await app.waitFor(() => !existsSync(stale), { ...WAIT, what: "the stale temporary file to go" });
    assert.ok(existsSync(fresh) && existsSync(foreign));
    await waitForSelector(app, ".auth_container[data-auth-mode]", 30000);
    assert.deepEqual(await app.invoke("plugin:updater|check"), { ok: true, value: null });
    assert.equal(await screen(app), null);
    assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "1.3.0" });
    await stop();
  });

  test("a signed newer release replaces the program, which exits with 0 and then is the new version", async () => {
    await control("/update", { method: "POST", body: { mode: "update", version: "1.4.0", artifactPath: next, signaturePath: signature } });
    const held = await control("/faults", { method: "POST", body: { host: "update", mode: "stall", path: "/artifacts/" } });
    await start();
    await app.waitFor(async () => (await screen(app))?.current === `${FOUND}...`, { ...WAIT, what: "the update screen" });
    await painted(app);
    await app.screenshot("update-screen-mid-update-light");
    assert.equal(digest(program), original, "nothing is replaced before the download");
    await release(held);
    await app.waitFor(() => exitCode() !== null, { ...WAIT, what: "the program to end" });
    assert.equal(exitCode(), "0");
    assert.equal(digest(program), digest(next));
    assert.deepEqual(readdirSync(dir).sort(), ["exit-code", "program.pid", "run-velmora", "velmora"]);
    await stop();

    await start();
    assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "1.4.0" });
    await waitForSelector(app, ".auth_container[data-auth-mode]", 30000);
    // The server still offers 1.4.0, which is not newer than this program.
    assert.deepEqual(await app.invoke("plugin:updater|check"), { ok: true, value: null });
    assert.equal(await screen(app), null);
    await stop();
  });
});
