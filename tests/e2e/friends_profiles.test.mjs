// Friends, presence and profiles in two real programs side by side against the emulator: user A
// ("demo") finds C ("tester") by name and asks for friendship from C's profile; C accepts on the
// friends page; while C plays an episode A's friends page shows what C watches, and "онлайн" once
// C has stopped for more than 30 s (the emulator's clock moved on). Then A's own profile: both
// uploads reach the emulator (the avatar stretched to 250 × 250 PNG, the banner byte for byte),
// and the level row opens the snake, steered by arrows, WASD and ЦФЫВ.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { appPool, freshDir } from "./lib/app.mjs";
import { control, ensureEmulator } from "./lib/emulator.mjs";
import { clickText, setTheme, texts, waitForTexts } from "./catalogue_support.mjs";
import { EPISODE_ROW, FMA, openAnime, signIn, waitForPlayback, waitForSelector } from "./player_support.mjs";
import { decode_png, two_colour_png } from "../../web/src/test_support/png_images.js";

const A = { username: "demo", password: "demo12345" };
const C = { username: "tester", password: "velmora123" };
const WAIT = 30000;

// A screenshot of what the page shows now: two frames drawn after the last change.
async function shot(app, name) {
  await app.evaluateAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
  return app.screenshot(name);
}

const row = (username) => `.friends-block-element[data-username="${username}"]`;
const friendButtonText = (app) =>
  app.evaluate("return document.querySelector('.friend-button')?.textContent ?? null");
const waitForButton = (app, label) =>
  app.waitFor(async () => (await friendButtonText(app)) === label, { what: `the button "${label}"`, timeout: WAIT });
const openFriends = async (app) => {
  await clickText(app, ".navigation-label", "Главная");
  await waitForSelector(app, ".index-top-block", WAIT);
  await clickText(app, ".navigation-label", "Друзья");
  await waitForSelector(app, ".friends-page .friends-block-element", WAIT);
};
const listsLoaded = (app) => waitForSelector(app, ".friends-block:last-child .friends-block-element", WAIT);
const openProfileFromRow = async (app, username) => {
  await app.evaluate("document.querySelector(arguments[0]).click()", row(username));
  await waitForSelector(app, `.profile-page[data-username="${username}"]`, WAIT);
};
const profileLoaded = (app) =>
  waitForTexts(app, ".profile-info-value", (t) => t.length === 3 && t.every((v) => v !== ""), "the profile's numbers", WAIT);
const back = (app) => app.evaluate("document.querySelector('.titlebar-button[aria-label=\"Назад\"]').click()");
const friendLine = (app, username) =>
  app.evaluate(
    "return document.querySelector(arguments[0] + ' .friends-block-element-main-info-plays')?.textContent ?? null",
    row(username),
  );
const headCell = (app) =>
  app.evaluate(`const head = document.querySelector(".cell_head");
    return head ? { row: Number(head.parentElement.dataset.row), col: Number(head.parentElement.dataset.col),
                     heading: head.className.replace("cell_head", "").trim() } : null;`);

describe("friends, presence and profiles", () => {
  let emulator;
  let a;
  let c;
  const { launch, stopAll } = appPool();

  before(async () => {
    emulator = await ensureEmulator();
    await control("/reset", { method: "POST", body: {} });
    [a, c] = await Promise.all([launch(), launch()]);
    await Promise.all([signIn(a, A), signIn(c, C)]);
  });
  after(async () => {
    await stopAll();
    await control("/clock", { method: "POST", body: { offsetMs: 0 } }).catch(() => {});
    await emulator?.stop();
  });

  test("a search opens the user's profile; a request sent there is accepted on the friends page", async () => {
    await openFriends(a);
    await listsLoaded(a);
    await shot(a, "friends-page-dark");
    const input = await a.driver.findElement(By.css(".friends-page .search_input"));
    await input.sendKeys(C.username);
    await waitForSelector(a, `.friends-search-results ${row(C.username)}`, WAIT);
    await openProfileFromRow(a, C.username);
    await waitForButton(a, "Добавить в друзья");
    await a.evaluate("document.querySelector('.friend-button').click()");
    await waitForButton(a, "Заявка отправлена");
    await profileLoaded(a);
    await shot(a, "profile-other-dark");

    await openFriends(c);
    await waitForSelector(c, `${row(A.username)} .friend-requests-accept`, WAIT);
    await c.evaluate("document.querySelector(arguments[0] + ' .friend-requests-accept').click()", row(A.username));
    await waitForTexts(c, `${row(A.username)} .friend-requests-accept`, (t) => t[0] === "Заявка принята", "the accepted request", WAIT);
    assert.equal(await c.evaluate("return !!document.querySelector('.profile-page')"), false, "the click stays on the row");
    await openProfileFromRow(c, A.username);
    await waitForButton(c, "Удалить из друзей");

    // A's new friend is the newest, on the first page of the list.
    await openFriends(a);
    await openProfileFromRow(a, C.username);
    await waitForButton(a, "Удалить из друзей");
  });

  test("A sees what C is watching, and \"онлайн\" once C has stopped for more than 30 s", async () => {
    await openAnime(c, FMA);
    await c.evaluate("document.querySelectorAll(arguments[0])[arguments[1]].click();", EPISODE_ROW, 3);
    await waitForPlayback(c, { by: 1 });
    // The first watch report goes out 14.1 s into playback; the emulator lists it as C's presence.
    await a.waitFor(
      async () => (await control("/presence")).some((p) => p.username === C.username),
      { what: "C's watch report", timeout: 45000 },
    );
    await openFriends(a);
    const watching = await a.waitFor(() => friendLine(a, C.username), { what: "C's presence line", timeout: WAIT });
    assert.match(watching, /^смотрит Стальной алхимик: Братство, 4 серия, AniDUB, 00:\d\d$/);

    // C leaves the player; the emulator's clock moves 31 s on, so the last report is old.
    await back(c);
    await waitForSelector(c, EPISODE_ROW, WAIT);
    await control("/clock", { method: "POST", body: { advanceMs: 31000 } });
    await openFriends(a);
    await a.waitFor(async () => (await friendLine(a, C.username)) === "онлайн", { what: "\"онлайн\"", timeout: WAIT });
    await shot(a, "friends-page-presence-dark");
  });

  test("the own profile uploads a stretched avatar and an unchanged banner; the level row opens the snake", async () => {
    await clickText(a, ".navigation-label", "Главная");
    await waitForSelector(a, ".user-block-username", WAIT);
    await a.evaluate("document.querySelector('.user-block-username').click()");
    await waitForSelector(a, `.profile-page[data-username="${A.username}"] .profile-avatar-change-input`, WAIT);
    assert.ok(await a.evaluate("return !!document.querySelector('.profile-banner .profile-banner-change-input')"));
    assert.equal(await a.evaluate("return document.querySelector('.friend-button, .profile-main-info .loader')"), null);
    assert.match((await texts(a, ".profile-username-hint"))[0], /это ваше имя пользователя/);
    await profileLoaded(a);
    await shot(a, "profile-own-dark");

    const picture = two_colour_png(1000, 400);
    const file = join(freshDir("velmora-upload-"), "wide.png");
    writeFileSync(file, picture);
    await a.driver.findElement(By.css(".profile-avatar-change-input")).sendKeys(file);
    await waitForTexts(a, ".profile-upload-status-text", (t) => t[0] === "Аватар будет обновлен в скором времени", "the avatar status", WAIT);
    const avatar = await control(`/uploads/${A.username}/avatar`);
    const sent = decode_png(Buffer.from(avatar.base64, "base64"));
    assert.deepEqual([avatar.type, sent.width, sent.height], ["image/png", 250, 250]);
    const pixel = (x, y) => Array.from(sent.rgba.subarray((y * 250 + x) * 4, (y * 250 + x) * 4 + 3));
    assert.deepEqual([pixel(2, 247), pixel(247, 2)], [[255, 0, 0], [0, 0, 255]], "stretched, not cropped");

    await a.driver.findElement(By.css(".profile-banner .profile-banner-change-input")).sendKeys(file);
    await waitForTexts(a, ".profile-upload-status-text", (t) => t[0] === "Баннер будет обновлен в скором времени", "the banner status", WAIT);
    const banner = await control(`/uploads/${A.username}/banner`);
    assert.ok(Buffer.from(banner.base64, "base64").equals(picture), "the banner arrives byte for byte");
    await waitForSelector(a, ".profile-upload-preview", WAIT);
    await shot(a, "profile-own-uploaded-dark");

    // The snake: each key of the table turns the head, and the head's cell moves that way.
    await a.evaluate("document.querySelector('.profile-info-row').click()");
    await waitForSelector(a, ".snake-game .cell_head", WAIT);
    for (const [key, heading, axis, step] of [
      [Key.ARROW_UP, "up", "row", -1],
      ["a", "left", "col", -1],
      ["ы", "down", "row", 1],
      ["в", "right", "col", 1],
      ["w", "up", "row", -1],
      ["ф", "left", "col", -1],
    ]) {
      await a.driver.actions().sendKeys(key).perform();
      const turned = await a.waitFor(async () => {
        const head = await headCell(a);
        return head?.heading === heading ? head : null;
      }, { what: `the head turned ${heading}`, timeout: WAIT });
      const other = axis === "row" ? "col" : "row";
      // On along the same line, in the key's direction (rows and columns wrap at 20).
      await a.waitFor(async () => {
        const head = await headCell(a);
        const moved = (((head[axis] - turned[axis]) * step) % 20 + 20) % 20;
        return head.heading === heading && head[other] === turned[other] && moved >= 1 && moved < 10 ? head : null;
      }, { what: `the head moving ${heading}`, timeout: WAIT });
    }
    await shot(a, "snake-dark");
    await back(a);
    await waitForSelector(a, `.profile-page[data-username="${A.username}"]`, WAIT);
  });

  test("the pages in the light theme", async () => {
    await setTheme(a, "light");
    await openFriends(a);
    await listsLoaded(a);
    await shot(a, "friends-page-light");
    await openProfileFromRow(a, C.username);
    await waitForButton(a, "Удалить из друзей");
    await profileLoaded(a);
    await shot(a, "profile-other-light");
    await clickText(a, ".navigation-label", "Главная");
    await waitForSelector(a, ".user-block-username", WAIT);
    await a.evaluate("document.querySelector('.user-block-username').click()");
    await waitForSelector(a, `.profile-page[data-username="${A.username}"]`, WAIT);
    await profileLoaded(a);
    await shot(a, "profile-own-light");
    await a.evaluate("document.querySelector('.profile-info-row').click()");
    await waitForSelector(a, ".snake-game .cell_head", WAIT);
    await shot(a, "snake-light");
  });
});
