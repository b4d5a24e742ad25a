// A user's week with the program left open on the home page: the machine sleeps through the night
// (the 12-hour access token lapses, the 7-day refresh token does not) and the events connection is
// live again soon after waking, without a click; a day awake with nothing asked of the server
// lapses the access token too, and the events connection, closed by a server restart, renews it
// itself before connecting again; a week away (the refresh token lapsed too) ends
// on the sign-in page soon after waking, and signing in works again; a network change that leaves
// the old connection silent brings a new one within 5 s. The wall clock jumps as a suspend moves
// it: the program's processes read it from libfaketime, the emulator's is moved alike.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { spawnSync } from "node:child_process";
import { appPool, freshDir } from "./lib/app.mjs";
import { eventsConnections } from "./lib/events_connections.mjs";
import { control, ensureEmulator } from "./lib/emulator.mjs";
import { submitPasswordForm } from "./lib/sign_in.mjs";
import { fakedClock, missingForDesktopTime, startSystemBus } from "./lib/desktop_time.mjs";

const HOUR = 3600;
const DAY = 24 * HOUR;

const homeShown = (app, timeout = 45000) =>
  app.waitFor(
    () => app.evaluate("return !!document.querySelector('.navigation') && !!document.querySelector('[data-home-block]')"),
    { what: "the signed-in home page", timeout },
  );

// The emulator's record of what the program sent since `seq`.
const lastSeq = async (what) => Math.max(0, ...(await control(what)).map((entry) => entry.seq));
const tokenCallsSince = (seq) => control(`/requests?${new URLSearchParams({ contains: "users/auth/", since: seq })}`);

// The one events connection that answers, other than `old`; gives it with the seconds from
// `from` (a wall-clock time of the test's) to its opening as the emulator recorded it, on the
// emulator's clock less its offset, so the polling's own delay is not counted.
async function liveEventsConnection(app, old, from, timeout) {
  const [connection] = await app.waitFor(
    async () => {
      const open = (await eventsConnections()).filter((c) => c.id !== old?.id && !c.silent);
      return open.length === 1 && open;
    },
    { what: `a live events connection in place of #${old?.id}`, timeout },
  );
  const { offsetMs } = await control("/clock");
  return { connection, seconds: (Date.parse(connection.openedAt) - offsetMs - from) / 1000 };
}

// Whether the network here is a throw-away one (as the test scripts give the end-to-end tests:
// a namespace holding the loopback alone), where a change of its addresses touches no one else.
const ownNetwork = () => {
  const links = spawnSync("ip", ["-o", "link", "show"], { encoding: "utf8" });
  const names = links.status === 0 ? links.stdout.trim().split("\n").map((line) => line.split(":")[1]?.trim()) : [];
  return names.length === 1 && names[0] === "lo";
};

const missing = missingForDesktopTime();

// libfaketime reads the clock file again within a second; the page shows when it has.
function pageClockAhead(app, seconds, detail = "") {
  return app.waitFor(
    async () => Math.abs((await app.evaluate("return Date.now()")) - Date.now() - seconds * 1000) < 60000,
    { what: `the page's clock ${seconds} s ahead${detail}`, timeout: 10000 },
  );
}

// One signed-in program on a faked clock (`ahead` seconds fast from its start) beside a private
// system bus, for one describe. `parts` gets each part as it comes up, so that endSignedIn ends
// whatever a failed start left running.
async function startSignedIn(launch, dataHome, ahead, parts) {
  parts.emulator = await ensureEmulator();
  await control("/reset", { method: "POST", body: {} });
  parts.bus = await startSystemBus();
  parts.clock = fakedClock(dataHome);
  if (ahead) parts.clock.forward(ahead);
  parts.app = await launch({ program: parts.clock.program, dataHome, env: { DBUS_SYSTEM_BUS_ADDRESS: parts.bus.address } });
  await submitPasswordForm(parts.app, "demo", "demo12345");
  await homeShown(parts.app);
}

async function endSignedIn(stopAll, parts) {
  await stopAll();
  parts.bus?.stop();
  await control("/reset", { method: "POST", body: {} }).catch(() => {});
  await parts.emulator?.stop();
}

describe("a user's week", { skip: missing ? `needs ${missing}` : false }, () => {
  let bus;
  let clock;
  let app;
  const dataHome = freshDir("velmora-data-");
  const { launch, stopAll } = appPool();

  // The program's wall clock and the emulator's, moved on together while the machine sleeps.
  async function asleepFor(seconds) {
    await bus.sleep();
    await awakeFor(seconds);
  }
  let ahead = 0;
  // The same, with the machine awake: no sleep and no wake reach the program.
  async function awakeFor(seconds) {
    clock.forward(seconds);
    await control("/clock", { method: "POST", body: { advanceMs: seconds * 1000 } });
    ahead += seconds;
    await pageClockAhead(app, ahead);
  }

  const parts = {};
  before(async () => {
    await startSignedIn(launch, dataHome, ahead, parts);
    ({ bus, clock, app } = parts);
  });
  after(() => endSignedIn(stopAll, parts));

  test("the next morning: after 13 hours asleep the events connection is live within seconds, its token renewed", async (t) => {
    const [evening] = await app.waitFor(async () => {
      const open = await eventsConnections();
      return open.length === 1 && open;
    }, { what: "the evening's events connection" });
    const since = await lastSeq("/requests");
    // The server forgot the connection overnight: it answers nothing on it and never hangs up.
    await control("/ws/silence", { method: "POST", body: { id: evening.id } });
    await asleepFor(13 * HOUR);
    const woke = Date.now();
    await bus.wake();
    const { connection, seconds } = await liveEventsConnection(app, evening, woke, 30000);
    t.diagnostic(`13 h asleep: a live events connection ${seconds.toFixed(1)} s after waking`);
    assert.equal(connection.username, "demo");
    const renewals = (await tokenCallsSince(since)).filter((r) => r.method === "POST" && r.path.endsWith("users/auth/access"));
    assert.equal(renewals.length, 1, JSON.stringify(renewals.map((r) => [r.path, r.status])));
    assert.equal(renewals[0].status, 200);
    // No upgrade was refused on the way: the lapsed token was renewed before connecting.
    const upgrades = (await control("/upgrades?path=/events/ws/connect")).filter((u) => u.status !== 101);
    assert.deepEqual(upgrades.map((u) => u.status), []);
    await homeShown(app);
  });

  test("a day awake: the access token lapses unseen, and after a server restart the events connection renews it itself", async (t) => {
    await awakeFor(13 * HOUR);
    // The access token has lapsed and nothing has renewed it.
    assert.equal(await app.evaluate("return document.cookie.split('; ').some((c) => c.startsWith('access='))"), false);
    const [old] = await app.waitFor(async () => {
      const open = (await eventsConnections()).filter((c) => !c.silent);
      return open.length === 1 && open;
    }, { what: "the events connection" });
    const since = await lastSeq("/requests");
    // An upgrade is stamped with the moment its attempt began: one begun before the close is not
    // this one's.
    const { now: closedAt } = await control("/clock");
    await control("/ws/close", { method: "POST", body: { id: old.id, code: 1012, reason: "Service restart" } });
    const closed = Date.now();
    const { connection, seconds } = await liveEventsConnection(app, old, closed, 30000);
    t.diagnostic(`a restart close with a lapsed token: a live events connection in ${seconds.toFixed(1)} s`);
    assert.equal(connection.username, "demo");
    // Nothing but the socket asked the server: its renewal, then its upgrade, which was not refused.
    const asked = await control(`/requests?since=${since}`);
    const upgrades = await control(`/upgrades?${new URLSearchParams({ path: "/events/ws/connect", since })}`);
    const happened = [...asked.map((r) => ({ seq: r.seq, what: `${r.method} ${r.path} ${r.status}` })),
      ...upgrades.filter((u) => Date.parse(u.at) >= closedAt).map((u) => ({ seq: u.seq, what: `upgrade ${u.status}` }))]
      .sort((a, b) => a.seq - b.seq)
      .map((e) => e.what);
    assert.deepEqual(happened, ["POST /users/auth/access 200", "upgrade 101"]);
    await homeShown(app);
  });

  test("a week away: soon after waking the sign-in page, the cached user kept, and signing in works again", async (t) => {
    const [before_sleep] = await eventsConnections();
    if (before_sleep) await control("/ws/silence", { method: "POST", body: { id: before_sleep.id } });
    await asleepFor(8 * DAY);
    const since = await lastSeq("/requests");
    // On the emulator's clock, which stamps each upgrade with the moment its attempt began.
    const { now: wokeAt } = await control("/clock");
    const woke = performance.now();
    await bus.wake();
    await app.waitFor(() => app.evaluate("return !!document.querySelector('.auth_container') && !document.querySelector('.navigation')"), {
      what: "the sign-in page",
      timeout: 30000,
      interval: 50,
    });
    const seconds = (performance.now() - woke) / 1000;
    t.diagnostic(`8 days away: the sign-in page ${seconds.toFixed(1)} s after waking`);
    // The wake's own user check found the session gone: its users/me came before any attempt of
    // the events socket to connect again, which is the slower way there.
    const [asked_me] = await control(`/requests?${new URLSearchParams({ contains: "users/me", since })}`);
    assert.ok(asked_me, "the user was not checked on waking");
    const upgrades = await control(`/upgrades?${new URLSearchParams({ path: "/events/ws/connect", since })}`);
    const before_check = upgrades.filter((u) => Date.parse(u.at) >= wokeAt && u.seq < asked_me.seq);
    assert.deepEqual(before_check.map((u) => u.status), [], "an upgrade came before the user check");
    await app.screenshot("desktop-week-sign-in-after-a-week");
    const cached = join(dataHome, "net.velmora.papp", "cache", "userinfo.json");
    assert.equal(JSON.parse(readFileSync(cached, "utf8")).username, "demo", "the cached user was kept");
    // Signing in again: the home page and a live events connection for the user.
    await submitPasswordForm(app, "demo", "demo12345");
    await homeShown(app);
    await liveEventsConnection(app, before_sleep, Date.now(), 30000);
  });

  test("a network change that leaves the old connection silent: a new one soon after", { skip: !ownNetwork() && "changes the loopback's addresses: needs a network namespace of its own" }, async (t) => {
    const [old] = await app.waitFor(async () => {
      const open = (await eventsConnections()).filter((c) => !c.silent);
      return open.length === 1 && open;
    }, { what: "the events connection" });
    // Long enough open that the page's pause after its end is the first, short one.
    await control("/ws/silence", { method: "POST", body: { id: old.id } });
    const changed = Date.now();
    const added = spawnSync("ip", ["address", "add", "198.51.100.7/24", "dev", "lo"], { encoding: "utf8" });
    assert.equal(added.status, 0, added.stderr);
    try {
      const { seconds } = await liveEventsConnection(app, old, changed, 40000);
      t.diagnostic(`a silent connection after a network change: a live events connection in ${seconds.toFixed(1)} s`);
    } finally {
      spawnSync("ip", ["address", "del", "198.51.100.7/24", "dev", "lo"]);
    }
  });
});

// A clock that was an hour fast when the user signed in (a dual-boot machine's, say) and is set
// right 1 s after a wake, as NTP does at resume: the access token the page holds then lapses an
// hour before the page expects. After the next 11 h 30 min asleep the server refuses it while the
// refresh token is good for days: the page renews once and keeps the user signed in.
describe("a clock set back after a wake", { skip: missing ? `needs ${missing}` : false }, () => {
  let bus;
  let clock;
  let app;
  const dataHome = freshDir("velmora-data-");
  const { launch, stopAll } = appPool();
  let ahead = HOUR; // the program starts with its clock an hour fast

  // Moves the program's wall clock by `seconds` and, when `with_server`, the emulator's alike;
  // gives once the page reads the new time.
  async function moveClock(seconds, { with_server }) {
    clock.forward(seconds);
    if (with_server) await control("/clock", { method: "POST", body: { advanceMs: seconds * 1000 } });
    ahead += seconds;
    const { offsetMs } = await control("/clock");
    await pageClockAhead(app, ahead, ` (the server's ${offsetMs / 1000} s)`);
  }

  const parts = {};
  before(async () => {
    await startSignedIn(launch, dataHome, ahead, parts);
    ({ bus, clock, app } = parts);
  });
  after(() => endSignedIn(stopAll, parts));

  test("the clock set back 1 h after a wake, then 11 h 30 min asleep: one renewal, the user still signed in", async (t) => {
    // An hour's nap with the clock still fast; 1 s after waking it is set right.
    await bus.sleep();
    await moveClock(HOUR, { with_server: true });
    await bus.wake();
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await moveClock(-HOUR, { with_server: false });
    await homeShown(app);
    const since = await lastSeq("/requests");
    await bus.sleep();
    await moveClock(11.5 * HOUR, { with_server: true });
    await bus.wake();
    const asked = () =>
      control(`/requests?${new URLSearchParams({ contains: "users/", since })}`).then((list) =>
        list
          .filter((r) => r.method !== "OPTIONS" && (r.path.endsWith("users/me") || r.path.includes("users/auth/")))
          .map((r) => `${r.method} ${r.path.replace(/^.*?users\//, "users/")} ${r.status}`),
      );
    const signInShown = () => app.evaluate("return !!document.querySelector('.auth_container') && !document.querySelector('.navigation')");
    // Until the user is answered, or the sign-in page shows.
    const requests = await app.waitFor(
      async () => {
        const list = await asked();
        return (list.includes("GET users/me 200") || (list.length > 0 && (await signInShown()))) && list;
      },
      { what: "the user asked again after the wake", timeout: 30000 },
    );
    const signedIn = !(await signInShown());
    t.diagnostic(`after the clock step and 11 h 30 min asleep: ${signedIn ? "the home page, signed in" : "the sign-in page"}; requests: ${JSON.stringify(requests)}`);
    await app.screenshot("desktop-week-after-the-clock-step");
    assert.ok(signedIn, "the user was signed out");
    assert.deepEqual(requests, ["GET users/me 403", "POST users/auth/access 200", "GET users/me 200"]);
  });
});
