// Watching together in two real programs side by side against the emulator: A ("demo") opens an
// anime's "Смотреть вместе" and owns the new hub; B ("tester") enters A's invite on the joining
// page and follows A's player: seek, pause and play, episode and translation. A chat message
// shows once in both lists, the members tab shows both users, and after the emulator drops B's
// hub connection B connects again 3 s later and follows A once more. While A's laptop sleeps 90 s
// (its connections silent, its new ones hanging) B plays on without being pulled back to A's last
// report, and A is back in the hub as soon as it wakes. Frames of the wrong shape
// from the hub are dropped, and a page that fails to render leaves the frame and a way home.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { By, Key } from "selenium-webdriver";
import { appPool } from "./lib/app.mjs";
import { missingForDesktopTime, startSystemBus } from "./lib/desktop_time.mjs";
import { control, ensureEmulator } from "./lib/emulator.mjs";
import {
  FMA,
  clickText,
  consoleLines,
  openAnime,
  sentByPage,
  signIn,
  videoState,
  waitForPlayback,
  waitForSelector,
} from "./player_support.mjs";

const A = { username: "demo", password: "demo12345" };
const B = { username: "tester", password: "velmora123" };
const WAIT = 30000;
const SHORT_ALIAS = "https://127.0.0.1:27804";

const text = (app, selector) =>
  app.evaluate("return document.querySelector(arguments[0])?.textContent ?? null", selector);
const texts = (app, selector) =>
  app.evaluate("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", selector);
const click = (app, selector) => app.evaluate("document.querySelector(arguments[0]).click()", selector);
// Keys go to the page, not to a button that kept the focus from a click.
const press = async (app, key) => {
  await app.evaluate("document.activeElement?.blur()");
  await app.driver.actions().sendKeys(key).perform();
};
const waitUntil = (app, what, check) => app.waitFor(check, { what, timeout: WAIT });
const openTab = async (app, label) => {
  await clickText(app, ".wt_tabs_tab", label);
  await waitUntil(app, `the tab ${label}`, async () => (await text(app, ".wt_tabs_tab.active")) === label);
};
const shot = async (app, name) => {
  await app.evaluateAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
  return app.screenshot(name);
};
const hubConnections = async (username) =>
  (await control("/ws/connections")).filter((c) => c.service === "hub" && c.username === username);

// Waits until B's player shows what `check` wants of the two video elements, and says both
// states when it never does.
async function waitForFollower(a, b, what, check) {
  let last;
  try {
    return await waitUntil(b, what, async () => {
      last = { a: await videoState(a), b: await videoState(b) };
      return last.a && last.b && check(last.a, last.b) ? last : null;
    });
  } catch (error) {
    error.message += `; last ${JSON.stringify(last)}; B's console:\n${(await consoleLines(b)).slice(-12).join("\n")}`;
    throw error;
  }
}

const missing = missingForDesktopTime();

describe("watch-together", () => {
  let emulator;
  let a;
  let b;
  let hubKey;
  // A's machine sleeps and wakes on a system bus of the test's own.
  let bus;
  const { launch, stopAll } = appPool();

  before(async () => {
    emulator = await ensureEmulator();
    await control("/reset", { method: "POST", body: {} });
    bus = missing ? null : await startSystemBus();
    const on_bus = bus ? { env: { DBUS_SYSTEM_BUS_ADDRESS: bus.address } } : undefined;
    [a, b] = await Promise.all([launch(on_bus), launch()]);
    await Promise.all([signIn(a, A), signIn(b, B)]);
  });
  after(async () => {
    await stopAll();
    bus?.stop();
    await emulator?.stop();
  });

  test("A's new hub: A owns it, its key is a millisecond time, the invite names anime and hub", async () => {
    await openAnime(a, FMA);
    await click(a, ".anime_more_button_cont button[aria-label='Ещё']");
    const before_ms = Date.now();
    await clickText(a, ".anime_more_button_menu_button", "Смотреть вместе");
    await waitForSelector(a, ".wt_page .video_container.video_container_wt", WAIT);
    assert.equal(await a.evaluate("return !!document.querySelector('.navigation')"), false, "no sidebar");
    hubKey = await a.evaluate("return document.querySelector('.wt_page').dataset.hub");
    assert.match(hubKey, /^\d{13}$/);
    assert.ok(Math.abs(Number(hubKey) - before_ms) < 60000, `key ${hubKey} is the time of opening`);
    // Owner once the hub says so: the player's own bottom row.
    await waitUntil(a, "A's own bottom row", async () =>
      (await texts(a, ".bottom_row .bottom_row_part span")).includes("Озвучки"));
    await waitForPlayback(a, { by: 1 });
    await press(a, Key.SPACE);
    await waitUntil(a, "A paused", async () => (await videoState(a))?.paused === true);

    await openTab(a, "Участники");
    // The user's own click: the page may write to the clipboard only then, and the invite must
    // land in the desktop's clipboard.
    let invite;
    for (const button of await a.driver.findElements(By.css(".wt_invite_button"))) {
      if ((await button.getText()).trim().endsWith("Скопировать приглашение")) invite = button;
    }
    assert.ok(invite, "the invite button");
    await invite.click();
    const link = await waitUntil(a, "the invite in the clipboard", async () => {
      const text = spawnSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8" }).stdout;
      return text.startsWith(SHORT_ALIAS) ? text : null;
    });
    assert.equal(link, `${SHORT_ALIAS}/watch_together/${FMA}?hub=${hubKey}`);
    await openTab(a, "Чат");
  });

  test("B enters the invite and follows: position, pause, play, episode and translation", async () => {
    await clickText(b, ".index-top-block-button", "Войти в совместный просмотр");
    await waitForSelector(b, ".wt_enter_page .wt_enter_input", WAIT);
    assert.equal(await text(b, ".wt_enter_title"), "Войти в совместный просмотр");
    // Pasted, as a user enters what A's click put in the desktop's clipboard. Typed instead, each
    // of its sixty characters is a key round trip through B's page and a render of the form, which
    // on a loaded two-core machine took minutes.
    const input = await b.driver.findElement(By.css(".wt_enter_input"));
    await input.click();
    await b.driver.actions().keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).perform();
    await waitUntil(b, "the pasted invite in the field", async () =>
      (await b.evaluate("return document.querySelector('.wt_enter_input').value")) ===
        `${SHORT_ALIAS}/watch_together/${FMA}?hub=${hubKey}`);
    await clickText(b, ".wt_enter_button", "Войти");
    await waitForSelector(b, ".wt_page .wt_owner_row", WAIT);
    await waitUntil(b, "the owner named", async () =>
      (await text(b, ".wt_owner_row")).endsWith(`Плеером управляет ${A.username}`));
    assert.equal(await b.evaluate("return document.querySelector('.wt_page').dataset.hub"), hubKey);

    // A is paused: B's player loads the same episode, stops where A stands.
    await waitForFollower(a, b, "B paused at A's position", (sa, sb) =>
      sb.ready >= 1 && sb.paused && Math.abs(sb.time - sa.time) <= 3.5);

    await press(a, Key.ARROW_RIGHT);
    const target = await waitUntil(a, "A moved 10 s", async () => {
      const s = await videoState(a);
      return s && s.time >= 10 ? s.time : null;
    });
    await waitForFollower(a, b, "B at A's new position", (sa, sb) => sb.paused && Math.abs(sb.time - target) <= 1.5);

    await press(a, Key.SPACE);
    await waitForFollower(a, b, "B playing with A", (sa, sb) => !sa.paused && !sb.paused && sb.time > target);

    // Another episode, then another translation, on A's player.
    await clickText(a, ".bottom_row_part", "Сезоны и серии");
    await waitForSelector(a, ".episodes_list", WAIT);
    const current = await text(a, ".episodes_list .episode_button.active .episode_number");
    const other = current === "2 эпизод" ? "3 эпизод" : "2 эпизод";
    const number = other.split(" ")[0];
    await clickText(a, ".episodes_list .episode_button .episode_number", other);
    await waitUntil(a, "A's menu closed on the new episode", async () =>
      !(await a.evaluate("return !!document.querySelector('.episodes_list')")));
    await clickText(a, ".bottom_row_part", "Озвучки");
    await waitForSelector(a, ".translations_list", WAIT);
    await clickText(a, ".translations_list .episode_button .episode_number", "Crunchyroll.Subtitles");
    const wanted = `kodik/additional/${FMA}/${number}?translation=Crunchyroll.Subtitles`;
    await waitUntil(b, "B loading A's episode and translation", async () =>
      (await sentByPage(b, { contains: wanted })).length > 0);
    await waitForPlayback(b, { by: 1 });
    await openTab(b, "Участники");
    await waitUntil(b, "B reporting the same episode and translation", async () =>
      (await texts(b, `.wt_member[data-username="${B.username}"] .wt_member_watch`))[0]
        ?.startsWith(`${number} эп, Crunchyroll.Subtitles`));
    assert.equal((await sentByPage(b, { contains: wanted })).length, 1, "the switch loads the sources once");
    // The streams are short: both stand still from here on until the owner plays again. An owner
    // under 0.5 s reports 0 s, which nobody follows.
    await waitUntil(a, "A past its first second", async () => (await videoState(a)).time >= 1);
    await press(a, Key.SPACE);
    await waitForFollower(a, b, "B paused with A", (sa, sb) => sa.paused && sb.paused);
  });

  test("a chat message shows once in both lists; the members tab shows both users", async () => {
    await openTab(b, "Чат");
    const input = await b.driver.findElement(By.css(".wt_chat_input"));
    await input.click();
    // Space types into the chat and leaves the player alone.
    await input.sendKeys("Привет, смотрим вместе", Key.ENTER);
    for (const app of [a, b]) {
      await waitUntil(app, "the message in the list", async () =>
        (await texts(app, ".wt_chat_message .wt_chat_text")).includes("Привет, смотрим вместе"));
    }
    for (const app of [a, b]) {
      assert.deepEqual(await texts(app, ".wt_chat_message .wt_chat_author"), [B.username]);
    }
    assert.equal(await b.evaluate("return document.querySelector('.wt_chat_input').value"), "");
    await waitForFollower(a, b, "B still paused with A after the typing", (sa, sb) => sa.paused && sb.paused);

    await openTab(b, "Участники");
    const members = await waitUntil(b, "both members with positions", async () => {
      const names = await texts(b, ".wt_member .wt_member_name");
      return names.length === 2 && names.every((n) => /^\S+ \d\d:\d\d$/.test(n)) ? names : null;
    });
    assert.deepEqual(members.map((n) => n.split(" ")[0]), [A.username, B.username]);
    assert.deepEqual(await texts(b, ".wt_member .wt_member_owner"), ["Создатель"]);
    assert.equal(
      await b.evaluate("return document.querySelector('.wt_member .wt_member_owner')?.parentElement.dataset.username"),
      A.username,
    );
  });

  test("frames of the wrong shape from the hub leave B's page standing; later frames show", async () => {
    await openTab(b, "Чат");
    const toB = (frame) =>
      control("/ws/send", { method: "POST", body: { service: "hub", username: B.username, text: JSON.stringify(frame) } });
    assert.equal((await toB({ key: "hub_message", value: null })).sent, 1);
    await toB({ key: "hub_message" });
    await toB({ key: "hub_info", value: { owner: A.username } });
    await toB({ key: "hub_message", value: { ID: "raw-1", user_name: A.username, text: "после кривых кадров" } });
    await waitUntil(b, "the good message after the bad ones", async () =>
      (await texts(b, ".wt_chat_message .wt_chat_text")).includes("после кривых кадров"));
    assert.equal(await b.evaluate("return !!document.querySelector('.page_error')"), false);
    assert.equal(
      (await consoleLines(b)).filter((l) => l.startsWith("Кадр хаба не подходит, отброшен:")).length,
      3,
    );
    // The state without users was dropped: the hub's next state still lists both members.
    await openTab(b, "Участники");
    await waitUntil(b, "both members listed", async () => (await texts(b, ".wt_member")).length === 2);
    await waitUntil(b, "the owner named", async () =>
      (await text(b, ".wt_owner_row")).endsWith(`Плеером управляет ${A.username}`));
    await openTab(b, "Чат");
  });

  test("after a failure closes B's hub connection, B connects again 3 s later and follows", async () => {
    const [before_close] = await hubConnections(B.username);
    assert.ok(before_close, "B has a hub connection");
    const closed_at = Date.now();
    const { closed } = await control("/ws/close", {
      method: "POST",
      body: { service: "hub", username: B.username, failure: true },
    });
    assert.equal(closed, 1);
    const [again] = await waitUntil(b, "B's new hub connection", async () => {
      const list = (await hubConnections(B.username)).filter((c) => c.id !== before_close.id);
      return list.length > 0 ? list : null;
    });
    assert.equal(again.hub, hubKey);
    assert.ok(Date.now() - closed_at >= 2900, `reconnected after ${Date.now() - closed_at} ms`);
    assert.ok((await consoleLines(b)).includes("🔄 Повторное подключение..."));

    await press(a, Key.SPACE);
    await waitForFollower(a, b, "B playing with A again", (sa, sb) => !sa.paused && !sb.paused);
    for (const [app, name] of [[a, "watch-together-owner-dark"], [b, "watch-together-follower-dark"]]) {
      await waitUntil(app, "the player drawn playing", async () => {
        const s = await videoState(app);
        const loading = await app.evaluate("return !!document.querySelector('.video_container_loader_space')");
        return s.ready >= 3 && !s.seeking && !loading;
      });
      await shot(app, name);
    }
  });

  // A's laptop sleeps 90 s while B watches on: every connection of A's goes silent both ways (the
  // server keeps A's last report and repeats it to B), and each connection A tries meanwhile
  // hangs unanswered. At the wake the network is back; what A sent into it while it was down
  // stays lost, and its old connections' hang-ups reach the server.
  test("while A sleeps B plays on, never pulled back to A's last report; after the wake A is back in the hub at once", { skip: missing ? `needs ${missing}` : false }, async (t) => {
    const [a_hub] = await hubConnections(A.username);
    assert.ok(a_hub, "A has a hub connection");
    await waitForFollower(a, b, "both playing", (sa, sb) => !sa.paused && !sb.paused);
    // B's seeks as [from, to]: where it played before each and where it went.
    await b.evaluate(`const v = document.querySelector('video'); let at = v.currentTime; window.__seeks = [];
      v.addEventListener('timeupdate', () => { if (!v.seeking) at = v.currentTime; });
      v.addEventListener('seeking', () => window.__seeks.push([Math.round(at * 10) / 10, Math.round(v.currentTime * 10) / 10]));`);
    const b_before = (await videoState(b)).time;
    await bus.sleep();
    const cut = [];
    for (const path of ["/ws3/connect", "/events/ws/connect"]) {
      cut.push(await control("/faults", { method: "POST", body: { host: "site", mode: "stall", path } }));
    }
    await control("/ws/silence", { method: "POST", body: { username: A.username } });
    // The emulator's clock is not moved: the server's tokens must not lapse, only A's network.
    await new Promise((resolve) => setTimeout(resolve, 90000));
    const seeks = await b.evaluate("return window.__seeks");
    const b_after = (await videoState(b)).time;
    const held = (await control("/faults")).reduce((sum, f) => sum + f.hits, 0);
    t.diagnostic(`90 s of A's silence: B's seeks [from, to] ${JSON.stringify(seeks)}, B's video from ${b_before.toFixed(1)} s to ${b_after.toFixed(1)} s; A's attempts held by the dead network: ${held}`);

    for (const rule of cut) await control(`/faults/${rule.id}?held=keep`, { method: "DELETE" });
    await control("/ws/silence", { method: "POST", body: { username: A.username, silent: false } });
    const woke = Date.now();
    await bus.wake();
    const [back] = await waitUntil(a, "A's hub connection after the wake", async () => {
      const list = (await hubConnections(A.username)).filter((c) => c.id !== a_hub.id && !c.silent);
      return list.length > 0 ? list : null;
    });
    const { offsetMs } = await control("/clock");
    const connected = (Date.parse(back.openedAt) - offsetMs - woke) / 1000;
    assert.equal(back.hub, hubKey);
    // One session again: the hub holds both, and exactly one page follows the other's user.
    const rows = await waitUntil(a, "both pages in one session", async () => {
      const [hub] = (await control("/hubs")).filter((h) => h.key === hubKey);
      const names = (hub?.users ?? []).map((u) => u.username).sort();
      if (JSON.stringify(names) !== JSON.stringify([A.username, B.username].sort())) return null;
      const shown = [await text(a, ".wt_owner_row"), await text(b, ".wt_owner_row")];
      const expected = hub.owner === A.username ? [null, `Плеером управляет ${A.username}`] : [`Плеером управляет ${B.username}`, null];
      return shown.map((r) => r?.replace("supervisor_account", "") ?? null).join("|") === expected.join("|") ? shown : null;
    });
    const together = (Date.now() - woke) / 1000;
    t.diagnostic(`A's wake: its hub connection ${connected.toFixed(1)} s after, both pages in one session within ${together.toFixed(1)} s (${JSON.stringify(rows)})`);
    // What happened: the attempt A had under way when it woke (begun into the dead network some
    // 20 s before) did not run out its 30 s: the wake ended it, and A tried again at once.
    const ended = (await consoleLines(a)).filter((line) => line.includes("the network changed while connecting"));
    assert.ok(ended.length > 0, `A's attempts under way at the wake were left to run out (held: ${held})`);
    // The episode is 20 s long: B plays on to its end, where the element may settle on it.
    assert.deepEqual(seeks.filter(([from, to]) => to < from - 1), [], "B was pulled back while A was silent");
    assert.ok(b_after >= 19.5, `B played on: ${b_before} → ${b_after}`);
  });

  test("a page that fails to render keeps the title bar; its message leads home, and the hub is left", async () => {
    await openTab(b, "Чат");
    // A chat entry that is no message, put straight into the page's state (the frame checks
    // keep such values out): the chat list cannot render it.
    const forced = await b.evaluate(`
      const list = document.querySelector(".wt_chat_list");
      let fiber = list[Object.keys(list).find((k) => k.startsWith("__reactFiber$"))];
      while (fiber && !Array.isArray(fiber.memoizedProps?.messages)) fiber = fiber.return;
      const messages = fiber?.memoizedProps.messages;
      for (let f = fiber?.return; f; f = f.return) {
        for (let h = f.memoizedState; h && typeof h === "object" && "next" in h; h = h.next) {
          if (h.memoizedState === messages && h.queue?.dispatch) {
            h.queue.dispatch([null]);
            return true;
          }
        }
      }
      return false;`);
    assert.equal(forced, true, "the chat list's state found");
    await waitForSelector(b, ".page_error", WAIT);
    assert.equal(await text(b, ".page_error_title"), "Не удалось показать страницу");
    assert.equal(await b.evaluate("return !!document.querySelector('.titlebar')"), true);
    assert.equal(await b.evaluate("return !!document.querySelector('.wt_page')"), false);
    assert.ok((await consoleLines(b)).some((l) => l.startsWith("Ошибка отображения страницы:")));
    await shot(b, "page-error-boundary-dark");

    await click(b, ".page_error_button");
    await waitForSelector(b, ".index-top-block-button", WAIT);
    assert.equal(await b.evaluate("return !!document.querySelector('.navigation')"), true, "the sidebar is back");
    assert.equal(await b.evaluate("return !!document.querySelector('.page_error')"), false);
    await waitUntil(b, "B's hub connection closed", async () => (await hubConnections(B.username)).length === 0);
  });

  test("no console line of either program holds its access token", async () => {
    for (const app of [a, b]) {
      const token = await app.evaluate(
        "return document.cookie.split('; ').find((c) => c.startsWith('access='))?.slice(7) ?? null",
      );
      assert.ok(token && token.length > 8, "a signed-in token");
      const { stdout, stderr } = app.output();
      for (const line of [...(await consoleLines(app)), stdout ?? "", stderr ?? ""]) {
        assert.ok(!line.includes(token), `a log line holds the token: ${line.slice(0, 120)}`);
      }
    }
  });
});
