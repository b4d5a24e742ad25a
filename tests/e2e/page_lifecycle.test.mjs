// Our page's life in the real program against the platform emulator: a reload or the death of the
// page's web process ends what the old page owned (its sockets), and a dead web process is
// replaced by itself, the user still signed in.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { appPool, webProcesses } from "./lib/app.mjs";
import { control, ensureEmulator } from "./lib/emulator.mjs";
import { submitPasswordForm } from "./lib/sign_in.mjs";

// The signed-in home page, shown with its blocks.
const homeShown = (app, timeout = 45000) =>
  app.waitFor(
    () =>
      app.evaluate(
        "return !!window.ipc_bridge && !!document.querySelector('.navigation') && !!document.querySelector('[data-home-block] .index-block-content-element')",
      ),
    { what: "the signed-in home page", timeout },
  );

const eventsConnections = async () =>
  (await control("/ws/connections")).filter((c) => c.service === "events" && c.username === "demo");

// The one events connection of the page shown now, once the old page's one (if any) is gone.
async function oneEventsConnection(app, old) {
  const [connection] = await app.waitFor(
    async () => {
      const open = await eventsConnections();
      return open.length === 1 && open[0].id !== old?.id && open;
    },
    { what: `one events connection${old ? ` in place of #${old.id}` : ""}`, timeout: 30000 },
  );
  return connection;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

describe("the page's life", () => {
  let emulator;
  const { launch, stopAll } = appPool();

  before(async () => {
    emulator = await ensureEmulator();
    await control("/reset", { method: "POST", body: {} });
  });
  after(async () => {
    await stopAll();
    await emulator?.stop();
  });

  test("reloads and killed web processes leave one socket and a signed-in page that answers", async (t) => {
    const app = await launch();
    await submitPasswordForm(app, "demo", "demo12345");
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
