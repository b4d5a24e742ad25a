// Our page's life in the real program against the platform emulator: a reload or the death of the
// page's web process ends what the old page owned (its sockets), and a dead web process is
// replaced by itself, the user still signed in. The events connection outlives a server that
// restarts and a connection that died without a word.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { appPool, webProcesses } from "./lib/app.mjs";
import { control, ensureEmulator } from "./lib/emulator.mjs";
import { eventsConnections, oneEventsConnection } from "./lib/events_connections.mjs";
import { submitPasswordForm } from "./lib/sign_in.mjs";
import { create_reconnect_pause, next_reconnect_pause } from "../../web/src/sockets/reconnect_rules.js";

// The signed-in home page, shown with its blocks.
const homeShown = (app, timeout = 45000) =>
  app.waitFor(
    () =>
      app.evaluate(
        "return !!window.ipc_bridge && !!document.querySelector('.navigation') && !!document.querySelector('[data-home-block] .index-block-content-element')",
      ),
    { what: "the signed-in home page", timeout },
  );

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The events socket's frames the emulator recorded after `since` (a frame's seq) of one kind.
const eventsFrames = (direction, since) =>
  control(`/ws/frames?${new URLSearchParams({ service: "events", username: "demo", direction, since })}`);
const lastFrameSeq = async () => Math.max(0, ...(await control("/ws/frames")).map((f) => f.seq));

// The longest pause the page's rules give before it connects again after the end of its
// `ends`-th attempt in a row (a failed one, or a connection that ended): every end taken as too
// soon, since a connection that lived only shortens the pause.
function longestPauseAfter(ends) {
  const pause = create_reconnect_pause();
  let ms = 0;
  for (let i = 0; i < ends; i++) ms = next_reconnect_pause(pause, 0);
  return ms;
}

describe("the page's life", () => {
  let emulator;
  let app;
  const { launch, stopAll } = appPool();

  before(async () => {
    emulator = await ensureEmulator();
    await control("/reset", { method: "POST", body: {} });
    app = await launch();
    await submitPasswordForm(app, "demo", "demo12345");
  });
  after(async () => {
    await stopAll();
    await emulator?.stop();
  });

  test("an events connection gone silent, and one closed by a restarting server, come back by themselves", async (t) => {
    await homeShown(app);
    const silent = await oneEventsConnection(app);

    // The server stops answering on the connection without hanging up, as after a dropped
    // network or a server that restarted meanwhile: the shell notices within its quiet time and
    // answer deadline (20 s and 10 s), the page connects again after its 3 s pause. How soon is
    // for the unit tests of those limits; here a client that never notices fails the wait.
    let since = await lastFrameSeq();
    await control("/ws/silence", { method: "POST", body: { id: silent.id } });
    const silencedAt = performance.now();
    const [fresh] = await app.waitFor(
      async () => {
        const opened = await eventsFrames("open", since);
        return opened.length > 0 && opened;
      },
      { what: "a new events connection after the old one went silent", timeout: (20 + 10 + 3 + 7) * 1000 },
    );
    const healed = (performance.now() - silencedAt) / 1000;
    t.diagnostic(`silent connection to a live events connection: ${healed.toFixed(1)} s`);
    // The old one was given up by the client: healed, the server reads its hang-up.
    await control("/ws/silence", { method: "POST", body: { id: silent.id, silent: false } });
    const replaced = await oneEventsConnection(app, silent);
    assert.equal(replaced.id, fresh.conn);

    // A server restart (Close 1012): exactly one new connection (after the page's grown pause,
    // 6 s after a connection that ended that soon), and no other until past the next pause the
    // page's rules could give, had it ended that one too (12 s).
    since = await lastFrameSeq();
    await control("/ws/close", { method: "POST", body: { id: replaced.id, code: 1012, reason: "Service restart" } });
    await oneEventsConnection(app, replaced);
    // Every attempt of the page since it signed in, this last one too, is one end in a row at most.
    const attempts = (await control(`/upgrades?${new URLSearchParams({ path: "/events/ws/connect" })}`)).length;
    // An attempt takes a moment from the page's timer to the server's record.
    const watched = longestPauseAfter(attempts) + 3000;
    const watchEnd = performance.now() + watched;
    let opened = [];
    while (performance.now() < watchEnd && opened.length <= 1) {
      await new Promise((resolve) => setTimeout(resolve, 250));
      opened = await eventsFrames("open", since);
    }
    assert.equal(opened.length, 1, `events connections opened after the restart, watched ${watched / 1000} s past the new one`);
    assert.equal((await eventsConnections()).length, 1);
    await homeShown(app);
  });

  test("reloads and killed web processes leave one socket and a signed-in page that answers", async (t) => {
    await homeShown(app);
    let connection = await oneEventsConnection(app);

    // Reloads of our page: each new document holds the one connection, the old one is closed.
    for (let i = 0; i < 2; i++) {
      await app.evaluate("window.e2eOldDocument = true; setTimeout(() => location.reload(), 0);");
      await app.waitFor(() => app.evaluate("return !window.e2eOldDocument"), { what: "a new document" });
      await homeShown(app);
      connection = await oneEventsConnection(app, connection);
      assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "1.3.0" });
    }

    // The web process killed as the out-of-memory killer would: the page comes back by itself.
    // WebKit ends the WebDriver session when the web process of the page it drives dies, so the
    // new page is seen from the emulator: its home blocks asked for as the signed-in user, and its
    // events socket opened with the version the bridge answered ("plugin:app|version").
    const recoveries = [];
    for (let i = 0; i < 2; i++) {
      const [web] = await app.waitFor(() => webProcesses(app).length === 1 && webProcesses(app), {
        what: "the page's one web process",
      });
      const since = Math.max(0, ...(await control("/requests")).map((e) => e.seq));
      const killedAt = performance.now();
      process.kill(web, "SIGKILL");
      const home = await app.waitFor(
        async () =>
          (await control(`/requests?${new URLSearchParams({ since, contains: "anime/filter" })}`)).find(
            (e) => e.status === 200,
          ),
        { what: "the new page's home blocks", timeout: 45000 },
      ).catch((error) => {
        throw new Error(`${error.message}\nthe program's output:\n${app.output().stderr.slice(-4000)}`);
      });
      recoveries.push(performance.now() - killedAt);
      assert.match(home.headers.authorization ?? "", /^Bearer (?!null$)\S+$/);
      connection = await oneEventsConnection(app, connection);
      assert.equal(connection.tag, "desktop/win/1.3.0");
      assert.ok(app.running());
      assert.ok(!webProcesses(app).includes(web));
    }
    assert.match(app.output().stderr, /web process crashed; loading the page again/);
    t.diagnostic(
      `kill to signed-in home page: ${recoveries.map((ms) => `${Math.round(ms)} ms`).join(", ")}` +
        ` (min ${Math.round(Math.min(...recoveries))} ms, median ${Math.round(median(recoveries))} ms)`,
    );
  });

});
