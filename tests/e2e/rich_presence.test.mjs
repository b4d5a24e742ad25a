// Discord Rich Presence in the real program, against a stand-in Discord client listening as
// discord-ipc-0 in the app's runtime folder.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { freshDir, startApp } from "./lib/app.mjs";
import { fakeDiscord } from "./lib/fake_discord.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const activity = { details: "Смотрит «Тетрадь смерти»", stateText: "Серия 3 из 37", largeImage: "poster_12" };

describe("rich presence with Discord running", () => {
  let app;
  let discord;
  before(async () => {
    const runtimeDir = freshDir("velmora-run-");
    discord = await fakeDiscord(runtimeDir);
    app = await startApp({ runtimeDir });
  });
  after(async () => {
    await app?.stop();
    await discord?.quit().catch(() => {});
  });

  test("the start-up made the handshake once", async () => {
    const [handshake] = await discord.waitFrames(1);
    assert.equal(handshake.opcode, 0);
    assert.match(handshake.payload, /^\{"client_id":"\d{19}","v":1\}$/);
  });

  test("each call sends one activity frame with the texts unchanged", async () => {
    const before = discord.frames.length;
    assert.deepEqual(await app.invoke("update_rich_presence", activity), { ok: true, value: null });
    assert.deepEqual(await app.invoke("update_rich_presence", { details: "", stateText: "", largeImage: "x" }), {
      ok: true,
      value: null,
    });
    const frames = (await discord.waitFrames(before + 2)).slice(before);
    assert.equal(frames.length, 2);
    const [first, second] = frames.map((f) => JSON.parse(f.payload));
    assert.equal(frames[0].opcode, 1);
    assert.equal(first.cmd, "SET_ACTIVITY");
    assert.deepEqual(first.args.activity, {
      assets: { large_image: "poster_12", large_text: "В Velmora" },
      details: activity.details,
      state: activity.stateText,
    });
    assert.deepEqual(second.args.activity, { assets: { large_image: "x", large_text: "В Velmora" }, details: "", state: "" });
    assert.equal(typeof first.args.pid, "number");
    assert.equal(first.args.pid, second.args.pid);
    assert.notEqual(first.nonce, second.nonce);
    assert.match(first.nonce, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.ok(frames[0].payload.startsWith('{"args":{"activity":{"assets":{"large_image":'), "keys ascending");
  });

  // A title cut after its first 32 UTF-16 units may end inside an emoji: the half left crosses as
  // U+FFFD instead of failing the whole call.
  test("a text cut inside a surrogate pair reaches Discord with U+FFFD in its place", async () => {
    const before = discord.frames.length;
    const reply = await app.evaluateAsync(`const done = arguments[0];
      const cut = "Смотрит " + "Ван-Пис \\u{1F3F4}".slice(0, 9);
      window.ipc_bridge.invoke("update_rich_presence", { details: cut, stateText: "\\udc00 серия", largeImage: "x" })
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`);
    assert.deepEqual(reply, { ok: true, value: null });
    const [frame] = (await discord.waitFrames(before + 1)).slice(before);
    const { activity: sent } = JSON.parse(frame.payload).args;
    assert.equal(sent.details, "Смотрит Ван-Пис \uFFFD");
    assert.equal(sent.state, "\uFFFD серия");
  });

  test("a call without largeImage is refused before anything is sent", async () => {
    const before = discord.frames.length;
    const reply = await app.invoke("update_rich_presence", { details: "a", stateText: "b" });
    assert.equal(reply.ok, false);
    assert.match(reply.error, /largeImage/);
    await sleep(300);
    assert.equal(discord.frames.length, before);
  });

  test("after Discord quits, every call answers the OS error and nothing reconnects", async () => {
    await discord.quit();
    for (let i = 0; i < 2; i++) {
      assert.deepEqual(await app.invoke("update_rich_presence", activity), { ok: false, error: "Broken pipe (os error 32)" });
    }
  });
});

describe("rich presence without Discord", () => {
  test("no Discord at start-up: every call answers that the client is not initialized", async () => {
    const app = await startApp();
    try {
      for (let i = 0; i < 2; i++) {
        assert.deepEqual(await app.invoke("update_rich_presence", activity), {
          ok: false,
          error: "Discord RPC client is not initialized",
        });
      }
    } finally {
      await app.stop();
    }
  });

  test("a Discord that never answers the handshake does not hold the start-up", async () => {
    const runtimeDir = freshDir("velmora-run-");
    const discord = await fakeDiscord(runtimeDir, { answer: false });
    const app = await startApp({ runtimeDir });
    try {
      assert.equal((await discord.waitFrames(1))[0].opcode, 0);
      assert.deepEqual(await app.invoke("update_rich_presence", activity), {
        ok: false,
        error: "Discord RPC client is not initialized",
      });
    } finally {
      await app.stop();
      await discord.quit();
    }
  });
});
