// The settings page in the real program, and what its values change elsewhere: the password
// signs in, the players choose the favourite translation, follow the skip category and the
// manual skip seconds, and the Discord activity is set only while the switch is on. One program
// for the whole file, beside a stand-in Discord client; the update server offers nothing.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshDir, startApp } from "./lib/app.mjs";
import { fakeDiscord } from "./lib/fake_discord.mjs";
import { setTheme } from "./catalogue_support.mjs";
import {
  EPISODE_ROW,
  FMA,
  clickText,
  control,
  ensureEmulator,
  openAnime,
  sentByPage,
  signIn,
  videoState,
  waitForPlayback,
  waitForSelector,
} from "./player_support.mjs";

const USER = { username: "tester", password: "velmora123" };
const NEW_PASSWORD = "Новый_пароль_2026";
const WAIT = { timeout: 30000 };

const shownEntries = (app) =>
  app.evaluate("return [...document.querySelectorAll('[data-setting]')].map((e) => e.dataset.setting)");

// The user's controls show while the pointer is over the sidebar (which the player page has not:
// the title bar's back button leads to a page that has it).
async function userControl(app, label) {
  if (!(await app.evaluate("return !!document.querySelector('.navigation')"))) {
    await app.evaluate("document.querySelector('[aria-label=\"Назад\"]').click()");
    await waitForSelector(app, ".navigation", 30000);
  }
  // From outside the sidebar onto it, so that it sees the pointer enter; again until it has.
  const bar = await app.driver.findElement(By.css(".navigation"));
  await app.waitFor(
    async () => {
      await app.driver.actions().move({ x: 600, y: 300 }).move({ origin: bar }).perform();
      return app.evaluate("return !!document.querySelector(arguments[0])", `[aria-label="${label}"]`);
    },
    { what: `the sidebar's ${label}`, timeout: 30000, interval: 500 },
  );
  // Clicked through the page: the controls are still growing in when they first exist.
  await app.evaluate("document.querySelector(arguments[0]).click()", `[aria-label="${label}"]`);
}

async function openSettings(app) {
  await userControl(app, "Настройки");
  await waitForSelector(app, ".settings-page", 30000);
  // The pointer leaves the sidebar, which closes and uncovers the page.
  const page = await app.driver.findElement(By.css(".settings-page"));
  await app.waitFor(
    async () => {
      await app.driver.actions().move({ origin: page, x: 200, y: 0 }).perform();
      return app.evaluate("return !!document.querySelector('.navigation:not(.hover)')");
    },
    { what: "the sidebar to close", timeout: 30000, interval: 500 },
  );
}

// Types over what the field holds, as a user who selects it all first.
async function typeInto(app, selector, text) {
  const field = await app.driver.findElement(By.css(selector));
  await field.sendKeys(Key.chord(Key.CONTROL, "a"));
  await field.sendKeys(text);
}

// Presses the entry's button with this text and waits for the value block to show `shows`.
async function choose(app, setting, label, shows) {
  await clickText(app, `[data-setting="${setting}"] .settings-value-button`, label);
  await app.waitFor(
    () => app.evaluate(
      "return document.querySelector(arguments[0])?.textContent.endsWith(arguments[1])",
      `[data-setting="${setting}"] .value-block`, shows),
    { ...WAIT, what: `${setting} to show ${shows}` },
  );
}

// The episode's player, from its anime page.
async function playFirstEpisode(app) {
  await openAnime(app, FMA);
  await app.evaluate("document.querySelectorAll(arguments[0])[0].click();", EPISODE_ROW);
  await waitForSelector(app, "video.video_container_video", 30000);
  return waitForPlayback(app, { by: 1 });
}

// A mark is shown once its appearance animation has ended.
const waitForMarks = (app) =>
  app.waitFor(
    () => app.evaluate(`const marks = [...document.querySelectorAll(".settings-setting-title .queried-setting")];
      return marks.length > 0 && marks.every((m) => m.getAnimations().length === 0);`),
    { ...WAIT, what: "the marked titles" },
  );

const promptShown = (app) =>
  app.evaluate("const p = document.querySelector('.skips_module'); return !!p && p.style.display !== 'none'");

describe("settings", () => {
  let emulator;
  let app;
  let discord;

  before(async () => {
    emulator = await ensureEmulator();
    await control("/reset", { method: "POST", body: {} });
    const runtimeDir = freshDir("velmora-run-");
    discord = await fakeDiscord(runtimeDir);
    app = await startApp({ runtimeDir });
    // Remembers whether the update screen ever appears during this run.
    await app.evaluate(`window.__updateScreenSeen = false;
      new MutationObserver(() => {
        if (document.querySelector(".update_container_2")) window.__updateScreenSeen = true;
      }).observe(document.body, { subtree: true, childList: true });`);
    await signIn(app, USER);
  });
  after(async () => {
    await app?.stop();
    await discord?.quit().catch(() => {});
    await emulator?.stop();
  });

  test("the search field lower-cases the query, filters the entries and marks the titles", async () => {
    await openSettings(app);
    assert.equal((await shownEntries(app)).length, 8);
    await app.waitFor(
      () => app.evaluate("return document.querySelector('.app-version-label')?.textContent === '1.3.0 (linux)'"),
      { ...WAIT, what: "the version label" },
    );
    await typeInto(app, ".settings-page > .search_input", "ПАРОЛ");
    assert.equal(await app.evaluate("return document.querySelector('.settings-page > .search_input').value"), "парол");
    assert.deepEqual(await shownEntries(app), ["password"]);
    await waitForMarks(app);
    assert.equal(await app.evaluate("return document.querySelector('.queried-setting').textContent"), "парол");
    await app.screenshot("settings-query-dark");

    await setTheme(app, "light");
    await openSettings(app);
    await typeInto(app, ".settings-page > .search_input", "скип");
    assert.deepEqual(await shownEntries(app), ["skip_category"]);
    await typeInto(app, ".settings-page > .search_input", "озвучка");
    await waitForMarks(app);
    await app.screenshot("settings-query-light");
    await setTheme(app, "dark");
  });

  test("a changed password is the one that signs in", async () => {
    await openSettings(app);
    await typeInto(app, 'input[placeholder="Введите новый пароль"]', NEW_PASSWORD);
    await typeInto(app, 'input[placeholder="Введите новый пароль еще раз"]', `${NEW_PASSWORD}x`);
    await clickText(app, ".settings-value-button", "Сменить");
    await waitForSelector(app, ".settings-result-text");
    assert.equal(await app.evaluate("return document.querySelector('.settings-result-text').textContent"),
      "Введенные пароли не совпадают!");
    await typeInto(app, 'input[placeholder="Введите новый пароль еще раз"]', NEW_PASSWORD);
    await clickText(app, ".settings-value-button", "Сменить");
    await app.waitFor(
      () => app.evaluate("return document.querySelector('.settings-result-text').textContent === 'Пароль успешно изменен!'"),
      { ...WAIT, what: "the password change" },
    );

    await userControl(app, "Выйти");
    await signIn(app, { username: USER.username, password: NEW_PASSWORD });
  });

  test("favourite translation, skip prompt, manual skip seconds; no Discord activity while it is off", async () => {
    await openSettings(app);
    await typeInto(app, 'input[placeholder="Начните писать"]', "crunchy");
    await clickText(app, '[data-setting="favourite_translation"] .settings-value-button', "Crunchyroll.Subtitles");
    await typeInto(app, 'input[placeholder="Введите кол-во секунд"]', "10");
    await app.waitFor(
      () => app.evaluate("return localStorage.getItem('skipTime') === '10'"),
      { ...WAIT, what: "the manual skip seconds" },
    );
    await choose(app, "discord", "Выключить", "Выключено");
    const activitiesBefore = discord.activities().length;

    await playFirstEpisode(app);
    const fetched = await sentByPage(app, { contains: "kodik/additional/5114/1?translation=" });
    assert.match(fetched.at(-1).url, /[?&]translation=Crunchyroll\.Subtitles(&|$)/);
    // Its opening (3–10 s, checked) is offered from 2 s before it.
    await app.waitFor(() => promptShown(app), { ...WAIT, what: "the skip prompt" });

    // Paused, the position moves only by the skip: to the whole second 10 s on from the page's
    // own position, which lags the element's by at most one time update.
    await app.evaluate("document.querySelector('video.video_container_video').pause()");
    const from = (await app.waitFor(async () => {
      const state = await videoState(app);
      return state.paused ? state : null;
    }, { ...WAIT, what: "the paused video" })).time;
    await clickText(app, ".bottom_row_episodes", "+10 (сек)");
    const jumped = await app.waitFor(async () => {
      const now = (await videoState(app)).time;
      return now >= from + 9 ? now : null;
    }, { ...WAIT, what: "the manual skip" });
    assert.ok(Math.abs(jumped - (from + 10)) <= 0.75, `from ${from} to ${jumped}`);
    await app.evaluate("document.querySelector('video.video_container_video').play()");
    await waitForPlayback(app, { by: 0.5 });
    assert.equal(discord.activities().length, activitiesBefore, "no activity while the switch is off");
  });

  test("skip category none: no prompt in the opening; Discord on again: the activity arrives", async () => {
    await openSettings(app);
    await choose(app, "skip_category", "Никакие", "Никакие");
    await choose(app, "discord", "Включить", "Включено");
    const skipsAsked = (await sentByPage(app, { contains: "skips/find/5114/1" })).length;

    await playFirstEpisode(app);
    await app.waitFor(
      async () => (await sentByPage(app, { contains: "skips/find/5114/1" })).filter((r) => r.status === 200).length > skipsAsked,
      { ...WAIT, what: "the skip segments" },
    );
    const activity = await app.waitFor(() => discord.activities().at(-1), { ...WAIT, what: "the activity" });
    assert.match(activity.args.activity.state, /^1 серия \(Crunchyroll\.Subtitles\)$/);

    await app.evaluate("document.querySelector('video.video_container_video').currentTime = 4");
    await app.waitFor(async () => (await videoState(app)).time >= 6, { ...WAIT, what: "playback through the opening" });
    assert.equal(await promptShown(app), false);
  });

  test("with nothing on the update server the update screen never showed", async () => {
    assert.deepEqual(await app.invoke("plugin:updater|check"), { ok: true, value: null });
    assert.equal(await app.evaluate("return window.__updateScreenSeen"), false);
    assert.equal(await app.evaluate("return !!document.querySelector('.page') && !document.querySelector('.update_container_2')"), true);
  });
});
