// A page that stops answering comes back by itself: the shell ends its web process and loads our
// page again in a new one, the user still signed in, as after a crash. A page waiting for its user
// on an alert is not a hung page, however long the user takes. The first hang is a script that
// never yields; WebKit ends the WebDriver session with the process it drives, so the second is the
// new process stopped from outside, as a process the system no longer runs; each end says which
// sign counted the process silent. The third, within the minute, is a stopped process handed a
// real key, so that WebKit's own report of it is told too (it is the last: a key handed to a
// process that is then ended has been seen to take the next process down with it); it leaves the
// page closed with the program's own message (its text is in the program's output as the dialog
// holds it), whose button closes the window cleanly.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { openFromSidebar } from "./catalogue_support.mjs";
import { appPool, artifactsDir, webProcesses } from "./lib/app.mjs";
import { focusedDialog, focusedWindow, pressKey } from "./lib/dialogs.mjs";
import { control, ensureEmulator } from "./lib/emulator.mjs";
import { oneEventsConnection } from "./lib/events_connections.mjs";
import { submitPasswordForm } from "./lib/sign_in.mjs";

const HOME_BLOCKS = "anime/filter";
// The end of a hung process says which sign counted it silent and for how long.
const ENDED_HUNG = /did not answer for 10 s and was ended; loading the page again \(([^)\n]*)\)/g;
// Any end of a hung process, the page brought back or left closed: its signs.
const ENDED_HUNG_ANY = /did not answer for 10 s and was ended; [^\n]*\(([^)\n]*)\)$/gm;
// Longer than the shell's limit for a silent page (10 s) and its question's pause (3 s) together.
const ALERT_OPEN_MS = 26000;
const lastRequestSeq = async () => Math.max(0, ...(await control("/requests")).map((e) => e.seq));

// A wait that failed says what the program had, for its cause.
const explained = (app, wait) =>
  wait.catch((error) => {
    throw new Error(`${error.message}\nweb processes: ${webProcesses(app).join(", ")}\nthe program's output:\n${app.output().stderr.slice(-4000)}`);
  });

// Whether a process is stopped (its state in /proc is "T").
const stopped = (pid) => readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /s, "").startsWith("T");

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

  test("waiting on an alert for longer than a hang takes, it is left alone and goes on where it was", async (t) => {
    await app.waitFor(() => homeBlocksSince(0), { what: "the signed-in home page's blocks", timeout: 45000 });
    await openFromSidebar(app, "Поиск", ".search-page-input");
    const [web] = webProcesses(app);
    const { value: title } = await app.invoke("plugin:window|title", { label: "main" });
    await app.evaluate("window.e2eBeforeAlert = true; setTimeout(() => alert('Успех!'), 0)");
    // WebDriver would answer an open dialog itself at its next command: none is sent until the
    // user has answered.
    const dialog = await focusedDialog(app, "the page's alert");
    assert.equal(dialog.title, title, "the alert is titled as the program's window");
    const openedAt = performance.now();
    // The desktop as the user sees it (a WebDriver screenshot would answer the alert).
    mkdirSync(artifactsDir, { recursive: true });
    execFileSync("import", ["-window", "root", join(artifactsDir, "hung_page-alert.png")]);
    await sleep(ALERT_OPEN_MS);
    assert.deepEqual(webProcesses(app), [web], "the same web process, still there");
    assert.equal(app.output().stderr.match(ENDED_HUNG), null);
    pressKey("Return");
    const seconds = (performance.now() - openedAt) / 1000;
    // Until the dialog has gone, WebDriver answers that an alert is open.
    const page = await app.waitFor(
      () => app.evaluate("return { same: window.e2eBeforeAlert === true, search: !!document.querySelector('.search-page-input') }").catch(() => false),
      { what: "the page after the alert" },
    );
    assert.deepEqual(page, { same: true, search: true }, "the same page, on the search screen");
    assert.deepEqual(webProcesses(app), [web]);
    t.diagnostic(`the alert was left open for ${seconds.toFixed(1)} s`);
  });

  test("comes back by itself, signed in, with one events connection, twice", async (t) => {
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
      const home = await explained(app, app.waitFor(() => homeBlocksSince(from), { what: `the new page after ${how}`, timeout: 60000 }));
      seconds.push((performance.now() - hungAt) / 1000);
      assert.match(home.headers.authorization ?? "", /^Bearer (?!null$)\S+$/, how);
      connection = await oneEventsConnection(app, connection);
      assert.equal(connection.tag, "desktop/win/1.3.0");
      assert.ok(app.running());
      assert.ok(!webProcesses(app).includes(web), how);
    }
    const ended = [...app.output().stderr.matchAll(ENDED_HUNG)].map((m) => m[1]);
    assert.equal(ended.length, 2);
    // Each end says which sign counted the process silent; nothing handed these pages input, so
    // WebKit had nothing to report.
    for (const signs of ended) assert.match(signs, /^our question unanswered for 1\d s$/);
    t.diagnostic(`hung page to the new page's home blocks: ${seconds.map((s) => `${s.toFixed(1)} s`).join(", ")}`);
  });

  test("a third end within the minute leaves the page closed with a message that closes the window cleanly", async () => {
    // The two hangs above ended within the minute, so a third hang now is the third end: the
    // process stopped and handed a real key, for WebKit to report it too. WebKit looks whether a
    // process answers only when it hands it input, and reports it 3 s later, long before the limit.
    // On a machine slow enough to take longer than the minute, a few crashes follow.
    const closed = /it keeps ending, so the page stays closed/;
    const hungEnds = () => [...app.output().stderr.matchAll(ENDED_HUNG_ANY)].map((m) => m[1]);
    const onePage = () =>
      explained(app, app.waitFor(() => webProcesses(app).length === 1 && webProcesses(app), { what: "the page's one web process" }));
    const [stoppedWeb] = await onePage();
    process.kill(stoppedWeb, "SIGSTOP");
    // A key the process could still read would be answered at once.
    await app.waitFor(() => stopped(stoppedWeb), { what: "the web process stopped" });
    assert.equal(focusedWindow().transient, false, "the program's window has the keyboard");
    pressKey("Shift_L");
    await explained(
      app,
      app.waitFor(() => hungEnds().length >= 3, { what: "the stopped process ended", timeout: 30000 }),
    );
    const signs = hungEnds()[2];
    assert.match(signs, /reported not responding by WebKit for \d+ s/, "the end tells WebKit's report");
    for (let crash = 0; crash < 3 && !closed.test(app.output().stderr); crash++) {
      const [web] = await onePage();
      try {
        process.kill(web, "SIGKILL");
      } catch {
        // it ended meanwhile, which is an end as well
      }
      await app.waitFor(() => closed.test(app.output().stderr) || (webProcesses(app).length === 1 && !webProcesses(app).includes(web)), {
        what: "the page left closed or brought back",
      });
    }
    // The output says the message's text as the dialog holds it.
    assert.match(app.output().stderr, /the page stays closed: Окно приложения не удалось восстановить[\n ]/);
    const message = await focusedDialog(app, "the message that the page could not be brought back");
    assert.ok(message.title);
    assert.ok(app.running());
    pressKey("Return"); // its one button, "Закрыть"
    await app.waitFor(() => !app.running(), { what: "the program to end with its window" });
    await app.stop();
    await app.outputClosed();
    // Every handler of the shell's is let go of once, while the view it was on is still there.
    assert.doesNotMatch(app.output().stderr, /GLib[-\w]*-(WARNING|CRITICAL)/);
  });
});
