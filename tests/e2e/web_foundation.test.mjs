// The web interface's foundation in the real program against the platform emulator: sign-in in
// its three ways, what survives a restart, token renewal, fail-over, sign-out, the events
// socket and the title bar.
import { after, before, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { appPool, runSecondInstance } from "./lib/app.mjs";
import { control, ensureEmulator } from "./lib/emulator.mjs";
import { formShown, submitPasswordForm } from "./lib/sign_in.mjs";

const SITE = "https://127.0.0.1:27801/";
const RESOURCE = "https://127.0.0.1:27802/";
const WEB_ORIGIN = "https://127.0.0.1:27805";

const exists = (app, selector) =>
  app.evaluate("return !!document.querySelector(arguments[0])", selector);
const waitForSelector = (app, selector, timeout = 20000) =>
  app.waitFor(() => exists(app, selector), { what: selector, timeout });
const signedIn = (app) => waitForSelector(app, ".navigation");

// A screenshot once the page has painted its latest state.
async function snapshot(app, name) {
  await app.evaluateAsync(`const done = arguments[0];
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)));`);
  return app.screenshot(name);
}

async function typeInto(app, placeholder, text) {
  const input = await app.driver.findElement(By.css(`input[placeholder="${placeholder}"]`));
  await input.clear();
  await input.sendKeys(text);
}

async function clickText(app, selector, text) {
  const elements = await app.driver.findElements(By.css(selector));
  for (const element of elements) {
    if ((await element.getText()).trim() === text) return element.click();
  }
  throw new Error(`no ${selector} with text ${text}`);
}

const passwordSignIn = (app, username = "demo", password = "demo12345") =>
  submitPasswordForm(app, username, password);

// The pair the web origin hands back, as the browser would after its sign-in form.
async function browserSignInLink() {
  const reply = await fetch(`${WEB_ORIGIN}/auth/goapp`, {
    method: "POST",
    headers: { "content-type": "application/x-www-form-urlencoded" },
    body: "username=demo&password=demo12345",
    redirect: "manual",
  });
  const link = reply.headers.get("location");
  assert.match(link, /^velm:\/\/auth\?access=.+&refresh=.+/);
  return link;
}

const requests = (query) => control(`/requests?${new URLSearchParams(query)}`);

describe("web interface foundation", () => {
  let emulator;
  const { launch, stopAll } = appPool();

  before(async () => {
    emulator = await ensureEmulator();
  });
  beforeEach(async () => {
    await stopAll();
    await control("/reset", { method: "POST", body: {} });
  });
  after(async () => {
    await stopAll();
    await emulator?.stop();
  });

  test("a first start shows the sign-in page in the dark theme", async () => {
    const app = await launch();
    await waitForSelector(app, ".auth_container");
    await app.waitFor(() => app.evaluate("return localStorage.getItem('theme') === 'dark'"), {
      what: "the theme entry",
    });
    assert.equal(await app.evaluate("return document.documentElement.className"), "theme-dark");
    assert.equal(await exists(app, ".navigation"), false);
    assert.equal(await exists(app, ".titlebar"), true);
    await formShown(app);
    await snapshot(app, "web-sign-in-dark");
  });

  test("a wrong password shows the error line and clears the form", async () => {
    const app = await launch();
    await passwordSignIn(app, "demo", "wrong-password");
    await waitForSelector(app, ".auth_error");
    assert.equal(
      await app.evaluate("return document.querySelector('.auth_error').textContent"),
      "Ошибка авторизации. Проверьте данные",
    );
    const values = await app.evaluate(
      "return [...document.querySelectorAll('.auth-input-input')].map((i) => i.value)",
    );
    assert.deepEqual(values, ["", ""]);
    assert.equal(await exists(app, ".navigation"), false);
  });

  test("an e-mail address without @ shows the error line and sends nothing", async () => {
    const app = await launch();
    await waitForSelector(app, ".auth_container");
    await formShown(app);
    await clickText(app, ".text_button", "Вы также можете использовать другие методы авторизации");
    await clickText(app, ".auth-choose-menu-button", "с Email");
    await typeInto(app, "Email", "demo.velmora.test");
    await clickText(app, ".auth-button", "Продолжить");
    await waitForSelector(app, ".auth_error");
    assert.equal(await exists(app, ".auth_container .loader"), false);
    assert.deepEqual(await requests({ path: "/app2/auth/email/send" }), []);
  });

  test("the e-mail code signs in", async () => {
    const app = await launch();
    await waitForSelector(app, ".auth_container");
    await formShown(app);
    await clickText(app, ".text_button", "Вы также можете использовать другие методы авторизации");
    await clickText(app, ".auth-choose-menu-button", "с Email");
    await typeInto(app, "Email", "demo@velmora.test");
    await clickText(app, ".auth-button", "Продолжить");
    await waitForSelector(app, 'input[placeholder="Код с почты"]');
    const [mail] = await control("/mail?to=demo%40velmora.test");
    assert.ok(mail?.code, "the emulator sent a code");
    await typeInto(app, "Код с почты", String(mail.code));
    await clickText(app, ".auth-button", "Продолжить");
    await signedIn(app);
  });

  test("password sign-in shows the frame; a restart keeps the user; logout signs out", async () => {
    const app = await launch();
    await passwordSignIn(app);
    await signedIn(app);
    await waitForSelector(app, ".page.fs");
    assert.equal(
      await app.evaluate("return document.querySelector('.navigation-button.active .navigation-label').textContent"),
      "Главная",
    );
    const [me] = await requests({ path: "/users/me", method: "GET" });
    assert.equal(me.headers["velmora-from"], "desktop/win/1.3.0");
    assert.match(me.headers.authorization, /^Bearer .+/);
    assert.equal(await app.evaluate("return localStorage.getItem('working_host')"), SITE);
    await snapshot(app, "web-signed-in-dark");
    const { dataHome, runtimeDir } = app;
    await stopAll();

    const again = await launch({ dataHome, runtimeDir });
    await signedIn(again);
    await again.evaluate("localStorage.setItem('theme', 'light')");
    await stopAll();

    const light = await launch({ dataHome, runtimeDir });
    await signedIn(light);
    await light.waitFor(
      () => light.evaluate("return document.documentElement.className === 'theme-light'"),
      { what: "the light theme" },
    );
    await snapshot(light, "web-signed-in-light");

    // The pointer goes onto an entry's icon where the folded bar shows it, and clicks there: the
    // bar widens under it, and the entries must stay where they were, so the click opens the
    // entry aimed at. At both window sizes, the second aiming at another entry.
    const entryTops = () =>
      light.evaluate(`return [...document.querySelectorAll(".navigation-button")]
        .map((b) => Math.round(b.getBoundingClientRect().top));`);
    const standingStill = (open) =>
      light.waitFor(
        () =>
          light.evaluate(
            `const bar = document.querySelector(".navigation");
             return bar.classList.contains("hover") === arguments[0] &&
               bar.getAnimations({ subtree: true }).every((a) => a.playState !== "running");`,
            open,
          ),
        { what: `the sidebar ${open ? "open" : "folded"} and standing still` },
      );
    const activeLabel = () =>
      light.evaluate("return document.querySelector('.navigation-button.active .navigation-label')?.textContent ?? ''");
    for (const [width, height, label] of [
      [1024, 650, "Поиск"],
      [1280, 1024, "Библиотека"],
    ]) {
      await light.driver.manage().window().setRect({ width, height });
      await light.waitFor(() => light.evaluate("return innerWidth === arguments[0] && innerHeight === arguments[1]", width, height), {
        what: `a ${width}×${height} window`,
      });
      await light.driver.actions().move({ x: 600, y: 300 }).perform();
      await standingStill(false);
      const before = await entryTops();
      const icon = await light.evaluate(
        `const button = [...document.querySelectorAll(".navigation-button")].find((b) => b.textContent.endsWith(arguments[0]));
         const box = button.querySelector(".material-symbols-rounded").getBoundingClientRect();
         return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
        label,
      );
      await light.driver.actions().move(icon).perform();
      await standingStill(true);
      await snapshot(light, `web-sidebar-open-${width}x${height}`);
      const after = await entryTops();
      await light.driver.actions().click().perform();
      // Wrong entries open too; the assertion below names which one did.
      await light.waitFor(async () => (await activeLabel()) === label, { what: label, timeout: 5000 }).catch(() => {});
      assert.deepEqual({ tops: after, opened: await activeLabel() }, { tops: before, opened: label }, `${width}×${height}`);
      await clickText(light, ".navigation-label", "Главная");
    }
    await light.driver.manage().window().setRect({ width: 1024, height: 650 });
    await light.waitFor(() => light.evaluate("return innerWidth === 1024 && innerHeight === 650"), { what: "a 1024×650 window" });
    await light.driver.actions().move({ x: 600, y: 300 }).move({ origin: await light.driver.findElement(By.css(".navigation")) }).perform();
    await standingStill(true);
    await light.driver.findElement(By.css(".navigation-logout")).click();
    await waitForSelector(light, ".auth_container");
    assert.equal(
      await light.evaluate("return document.cookie.includes('access=') || document.cookie.includes('refresh=')"),
      false,
    );
    await formShown(light);
    await snapshot(light, "web-sign-in-light");
  });

  test("sign-in survives a restart on the stored entries alone", async () => {
    const app = await launch();
    await passwordSignIn(app);
    await signedIn(app);
    // Drop the cookies (and the cached user) so that only the local-storage entries remain.
    await app.evaluate(`for (const name of ["access", "refresh", "refreshTime"]) document.cookie = name + "=; max-age=-1";`);
    await app.invoke("write_json", { filename: "userinfo.json", data: "null" });
    const { dataHome, runtimeDir } = app;
    await stopAll();
    const again = await launch({ dataHome, runtimeDir });
    await signedIn(again);
  });

  test("a lapsed access token is renewed before the request", async () => {
    const app = await launch();
    await passwordSignIn(app);
    await signedIn(app);
    // A request of the home page that meets the dropped token before the program ends would renew
    // it there, and a renewal answered just before the end can store its token in one place but
    // not the other: renewals are held until the program is gone, so the next start is the one
    // that finds the token lapsed.
    const held = await control("/faults", { method: "POST", body: { host: "*", mode: "stall", path: "/users/auth/access" } });
    await app.evaluate(`document.cookie = "access=; max-age=-1"; localStorage.removeItem("accessauth_token");`);
    const { dataHome, runtimeDir } = app;
    await stopAll();
    await control(`/faults/${held.id}`, { method: "DELETE" });
    await control("/requests", { method: "DELETE" });
    const again = await launch({ dataHome, runtimeDir });
    await signedIn(again);
    await again.waitFor(async () => (await requests({ path: "/users/me", method: "GET" })).some((r) => r.status === 200), {
      what: "users/me",
    });
    const log = (await requests({})).filter((r) => r.method !== "OPTIONS");
    const paths = log.map((r) => r.path);
    assert.ok(paths.includes("/users/auth/access"), paths.join(" "));
    const access = log.find((r) => r.path === "/users/auth/access");
    assert.equal(access.status, 200);
    assert.equal(access.headers["velmora-from"], undefined);
    assert.equal(access.headers.authorization, undefined);
    const me = log.find((r) => r.path === "/users/me");
    assert.ok(me.seq > access.seq);
    assert.ok(
      await again.evaluate("return !!document.cookie.match(/(^|; )access=[^;]+/)"),
      `no access cookie after ${log.map((r) => `${r.path} ${r.status}`).join(", ")}`,
    );
  });

  test("a base answering 502 fails over to the next and working_host follows", async () => {
    const app = await launch();
    await passwordSignIn(app);
    await signedIn(app);
    const { dataHome, runtimeDir } = app;
    await stopAll();
    await control("/faults", { method: "POST", body: { host: "site", mode: "status", status: 502, path: "/users/me" } });
    await control("/requests", { method: "DELETE" });
    const again = await launch({ dataHome, runtimeDir });
    await again.waitFor(
      async () => (await requests({ path: "/users/me", method: "GET" })).some((r) => r.host === "resource" && r.status === 200),
      { what: "users/me on the resource host" },
    );
    const sent = (await requests({ path: "/users/me", method: "GET" })).map((r) => [r.host, r.status]);
    assert.deepEqual(sent.slice(0, 2), [["site", 502], ["resource", 200]]);
    await again.waitFor(
      () => again.evaluate("return localStorage.getItem('working_host') === arguments[0]", RESOURCE),
      { what: "working_host" },
    );
  });

  test("browser sign-in completes through a second start with the link", async () => {
    const app = await launch();
    await waitForSelector(app, ".auth_container");
    const link = await browserSignInLink();
    const second = await runSecondInstance(app, { args: [link] });
    assert.equal(second.code, 0);
    assert.doesNotMatch(second.stdout, /access=/);
    await signedIn(app);
  });

  test("a link that starts the program is acted on", async () => {
    const link = await browserSignInLink();
    const app = await launch({ args: [link] });
    await signedIn(app);
  });

  test("the events socket opens with the user's headers and reconnects 3 s after a failure", async () => {
    const app = await launch();
    // The plugin itself answers (a missing one would name the command as unknown).
    assert.deepEqual(await app.invoke("plugin:websocket|send", { id: -1, message: { type: "Text", data: "" } }), {
      ok: false,
      error: "invalid args `id` for command `send`: expected a connection id",
    });
    await passwordSignIn(app);
    await signedIn(app);
    const events = async () => (await control("/ws/connections")).filter((c) => c.service === "events");
    await app.waitFor(async () => (await events()).length === 1, { what: "the events connection" });
    const upgrades = await control("/upgrades?path=/events/ws/connect");
    const opened = upgrades.find((u) => u.status === 101);
    assert.equal(opened.headers["velmora-from"], "desktop/win/1.3.0");
    assert.match(opened.headers.authorization, /^Bearer .+/);

    const openings = async () =>
      (await control("/upgrades?path=/events/ws/connect")).filter((u) => u.status === 101).length;
    const before = await openings();
    const failedAt = Date.now();
    await control("/ws/close", { method: "POST", body: { service: "events", failure: true } });
    await app.waitFor(async () => (await openings()) > before, {
      what: `a reconnection after ${before} opening(s)`,
      timeout: 20000,
    });
    assert.ok(Date.now() - failedAt >= 2900, `reconnected after ${Date.now() - failedAt} ms`);
  });

  test("the title bar's window buttons maximise, minimise and close", async () => {
    // Pressed by the page itself, just after the script has answered: a WebDriver click waits
    // until the window has handled and drawn it, which a minimised or closing window need not do.
    const press = (app, label) =>
      app.evaluate(`const button = document.querySelector('.titlebar-button[aria-label="${label}"]');
        setTimeout(() => button.click(), 0);`);
    const query = async (app, what) => (await app.invoke(`plugin:window|${what}`, { label: "main" })).value;

    const first = await launch();
    await waitForSelector(first, ".titlebar");
    await press(first, "Свернуть");
    await first.waitFor(() => query(first, "is_minimized"), { what: "minimised" });
    await stopAll();

    const app = await launch();
    await waitForSelector(app, ".titlebar");
    assert.equal(await query(app, "is_maximized"), false);
    await press(app, "Развернуть");
    await app.waitFor(() => query(app, "is_maximized"), { what: "maximised" });
    await press(app, "Развернуть");
    await app.waitFor(async () => !(await query(app, "is_maximized")), { what: "restored" });
    // The program may end before the script's answer is out.
    await press(app, "Закрыть").catch(() => {});
    await app.waitFor(() => !app.running(), { what: "the program to end" });
    // A clean close: each handler the shell put on the view is let go of once, while it lives.
    await app.stop();
    await app.outputClosed();
    assert.doesNotMatch(app.output().stderr, /GLib[-\w]*-(WARNING|CRITICAL)/);
  });
});
