// A page that stops answering comes back by itself: the shell ends its web process and loads our
// page again in a new one, the user still signed in, as after a crash. The first hang is a script
// that never yields; WebKit ends the WebDriver session with the process it drives, so the second
// is the new process stopped from outside, as a process the system no longer runs.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { appPool, webProcesses } from "./lib/app.mjs";
import { control, ensureEmulator } from "./lib/emulator.mjs";
import { oneEventsConnection } from "./lib/events_connections.mjs";
import { submitPasswordForm } from "./lib/sign_in.mjs";

const HOME_BLOCKS = "anime/filter";
const lastRequestSeq = async () => Math.max(0, ...(await control("/requests")).map((e) => e.seq));

// The home blocks a new page asked for after `since`, answered.
const homeBlocksSince = async (since) =>
  (await control(`/requests?${new URLSearchParams({ since, contains: HOME_BLOCKS })}`)).find((e) => e.status === 200);

describe("a hung page", () => {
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

  test("comes back by itself, signed in, with one events connection, twice", async (t) => {
    await app.waitFor(() => homeBlocksSince(0), { what: "the signed-in home page's blocks", timeout: 45000 });
    let connection = await oneEventsConnection(app);

    const hangs = [
      {
        how: "a script that never yields",
        // The loop starts once the call has answered; the answer is not waited for, as it could
        // be held up behind the loop on a busy machine.
        hang: () => void app.evaluate("setTimeout(() => { for (;;) {} }, 100); return true").catch(() => {}),
      },
      { how: "a stopped web process", hang: (web) => process.kill(web, "SIGSTOP") },
    ];
    const seconds = [];
    for (const { how, hang } of hangs) {
      const [web] = await app.waitFor(() => webProcesses(app).length === 1 && webProcesses(app), {
        what: "the page's one web process",
      });
      const from = await lastRequestSeq();
      const hungAt = performance.now();
      await hang(web);
      const home = await app
        .waitFor(() => homeBlocksSince(from), { what: `the new page after ${how}`, timeout: 60000 })
        .catch((error) => {
          throw new Error(`${error.message}\nthe program's output:\n${app.output().stderr.slice(-4000)}`);
        });
      seconds.push((performance.now() - hungAt) / 1000);
      assert.match(home.headers.authorization ?? "", /^Bearer (?!null$)\S+$/, how);
      connection = await oneEventsConnection(app, connection);
      assert.equal(connection.tag, "desktop/win/1.3.0");
      assert.ok(app.running());
      assert.ok(!webProcesses(app).includes(web), how);
    }
    const ended = app.output().stderr.match(/did not answer for 10 s and was ended; loading the page again/g) ?? [];
    assert.equal(ended.length, 2);
    t.diagnostic(`hung page to the new page's home blocks: ${seconds.map((s) => `${s.toFixed(1)} s`).join(", ")}`);
  });
});
