// The updater plugin in the real program against the emulator's update server (https, the test
// CA): the check, and a release signed with a key that is not the program's, which must leave
// the program's file as it was.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { binary, freshDir, startApp } from "./lib/app.mjs";
import { control, ensureEmulator } from "./lib/emulator.mjs";

// The emulator's update switch, from its control API.
const setUpdate = (body) => control("/update", { method: "POST", body });

const digest = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");

describe("updater", () => {
  let emulator;
  let app;
  let dir;
  before(async () => {
    emulator = await ensureEmulator();
    await control("/reset", { method: "POST", body: {} });
    dir = freshDir("velmora-e2e-update-");
    writeFileSync(join(dir, "velmora-1.4.0"), randomBytes(64 * 1024));
    execFileSync("minisign", ["-G", "-W", "-p", join(dir, "other.pub"), "-s", join(dir, "other.key")], { stdio: "ignore" });
    execFileSync("minisign", ["-S", "-s", join(dir, "other.key"), "-m", join(dir, "velmora-1.4.0"), "-x", join(dir, "velmora-1.4.0.minisig")], { stdio: "ignore" });
    await setUpdate({ mode: "none" });
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
    await setUpdate({ mode: "none" }).catch(() => {});
    await emulator?.stop?.();
  });

  // Runs an updater call in the page with a channel for its events. The channel's messages and
  // the reply travel separately, so with `until` the result waits for that event too.
  const run = (command, args, until = null) =>
    app.evaluateAsync(`const [command, args, until, done] = arguments;
      const bridge = window.ipc_bridge;
      const events = [];
      let reply = null;
      const settle = () => {
        if (reply && (until === null || events.some((e) => e.event === until))) done({ ...reply, events });
      };
      const id = bridge.transformCallback((m) => { events.push(m.message); settle(); });
      const withChannel = { ...args };
      if (command !== "plugin:updater|check") withChannel.onEvent = "__CHANNEL__:" + id;
      bridge.invoke(command, withChannel).then(
        (value) => { reply = { ok: true, value }; settle(); },
        (error) => { reply = { ok: false, error: String(error) }; settle(); });`,
    command, args, until);

  test("no release on the server: the check answers null", async () => {
    const reply = await run("plugin:updater|check", {});
    assert.deepEqual(reply, { ok: true, value: null, events: [] });
  });

  test("a newer release is offered with its facts; one signed by another key installs nothing", async () => {
    await setUpdate({
      mode: "update",
      version: "1.4.0",
      notes: "Новая версия",
      artifactPath: join(dir, "velmora-1.4.0"),
      signaturePath: join(dir, "velmora-1.4.0.minisig"),
    });
    const found = await run("plugin:updater|check", {});
    assert.equal(found.ok, true, found.error);
    const update = found.value;
    assert.equal(update.available, true);
    assert.equal(update.currentVersion, "1.3.0");
    assert.equal(update.version, "1.4.0");
    assert.equal(update.body, "Новая версия");
    assert.equal(typeof update.date, "string");
    assert.equal(typeof update.rid, "number");
    assert.ok(update.rawJson.platforms["linux-x86_64"]);

    const before = digest(binary);
    const install = await run("plugin:updater|download_and_install", { rid: update.rid }, "Finished");
    assert.equal(install.ok, false);
    assert.match(install.error, /^The update's signature is not valid: the signature was made with the key/);
    assert.deepEqual(install.events.map((e) => e.event).filter((e, i, all) => all.indexOf(e) === i),
      ["Started", "Progress", "Finished"]);
    assert.equal(install.events[0].data.contentLength, 64 * 1024);
    assert.equal(digest(binary), before, "the program's file is unchanged");
    assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "1.3.0" });
    assert.deepEqual(await app.invoke("plugin:resources|close", { rid: update.rid }), { ok: true, value: null });
  });
});
