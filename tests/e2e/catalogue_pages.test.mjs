// The catalogue pages in the real program against the platform emulator: the home page and its
// cached blocks, card counts by window width, search by text and by filters, the anime page's
// folders menu and regional restriction, the library's folder editing, and the next user, who
// sees none of the last user's cached lists.
import { after, before, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { appPool } from "./lib/app.mjs";
import { focusedDialog, pressKey } from "./lib/dialogs.mjs";
import {
  assertCleanLayout,
  clickText,
  control,
  ensureEmulator,
  exists,
  openFromSidebar,
  requests,
  setTheme,
  setWindowSize,
  signIn,
  settled,
  texts,
  waitForSelector,
  waitForTexts,
} from "./catalogue_support.mjs";

const cacheFile = (app, name) => join(app.dataHome, "net.velmora.papp", "cache", name);
const cardIds = (app, scope) =>
  app.evaluate(
    "return [...document.querySelectorAll(arguments[0] + ' .index-block-content-element')].map((e) => Number(e.dataset.animeId))",
    scope,
  );
const blockIds = (app, index) => cardIds(app, `[data-home-block="${index}"]`);
const homeSettled = (app) =>
  app.waitFor(
    () =>
      app.evaluate(
        "return document.querySelectorAll('[data-home-block]').length === 4 && !document.querySelector('[data-home-block] .loader') && !!document.querySelector('[data-home-block] .index-block-content-element')",
      ),
    { what: "the home blocks", timeout: 30000 },
  );

async function typeSearch(app, text) {
  const input = await app.driver.findElement(By.css(".search-page-input"));
  await input.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  if (text) await input.sendKeys(text);
  return input;
}

// A right click as the page sees it; true when the page kept the web view's own menu closed.
const rightClick = (app, selector, text) =>
  app.evaluate(
    `const [selector, text] = arguments;
     const element = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
     const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2 });
     element.dispatchEvent(event);
     return event.defaultPrevented;`,
    selector,
    text,
  );

// Opens an anime page the way a user can by id: its number and Enter in the search box.
async function openAnime(app, id) {
  await openFromSidebar(app, "Поиск", ".search-page-input");
  const input = await typeSearch(app, String(id));
  await input.sendKeys(Key.ENTER);
  await waitForSelector(app, ".immersive-list .title-content-title");
  await app.waitFor(() => app.evaluate("return !document.querySelector('.immersive-list-anime-page-episodes-loader .loader')"), {
    what: "the episode list",
  });
}

// The program shows the page's alerts itself: WebDriver reads the text, the user answers.
async function acceptAlert(app) {
  await app.driver.wait(until.alertIsPresent(), 10000);
  const text = await app.driver.switchTo().alert().getText();
  await focusedDialog(app, `the alert "${text}"`);
  pressKey("Return");
  await app.waitFor(() => app.evaluate("return true").catch(() => false), { what: "the alert answered" });
  return text;
}

// Real pointer clicks, as the user makes them: a library tab, a sidebar entry by its label.
async function clickTab(app, text) {
  await app.driver.findElement(By.xpath(`//button[contains(@class,"page_tab")][normalize-space()="${text}"]`)).click();
  await app.waitFor(
    () => app.evaluate("return document.querySelector('.page_tab.active')?.textContent.trim() === arguments[0]", text),
    { what: `the tab ${text}` },
  );
}
const clickSidebarButton = (app, label) =>
  app.driver
    .findElement(By.xpath(`//button[contains(@class,"navigation-button")][.//span[normalize-space()="${label}"]]`))
    .click();

// The pointer onto the sidebar, which widens and shows the user box, then a click on "Выйти".
async function signOut(app) {
  const bar = await app.driver.findElement(By.css(".navigation"));
  await app.waitFor(
    async () => {
      await app.driver.actions().move({ x: 600, y: 300 }).move({ origin: bar }).perform();
      return exists(app, ".navigation-logout");
    },
    { what: "the sidebar's logout button", interval: 500 },
  );
  // The user box grows in: clicked once it has stopped moving.
  await app.waitFor(
    () =>
      app.evaluate(`const bar = document.querySelector(".navigation");
        return !!bar && bar.getAnimations({ subtree: true }).every((a) => a.playState !== "running");`),
    { what: "the sidebar at rest" },
  );
  await app.screenshot("catalogue-sign-out");
  await app.driver.findElement(By.css(".navigation-logout")).click();
  await waitForSelector(app, ".auth_container");
}

const folderOf = async (title) => (await control("/folders?username=demo")).find((f) => f.title === title);

describe("catalogue pages", () => {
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
    await control("/faults", { method: "DELETE" }).catch(() => {});
    await emulator?.stop();
  });

  test("after a restart the home page shows its cached blocks at once, then the fresh ones", async () => {
    const first = await launch();
    await signIn(first);
    await homeSettled(first);
    const fresh = await blockIds(first, 1);
    assert.equal(fresh.length, 6);
    await first.stop();
    assert.ok(existsSync(cacheFile(first, "home_1.json")));
    assert.ok(JSON.parse(readFileSync(cacheFile(first, "animes.json"), "utf8")).length >= 6);

    // A cached list that differs from the server's, and slow replies, show which is which.
    const cached = JSON.parse(readFileSync(cacheFile(first, "home_0.json"), "utf8")).slice(0, 1);
    writeFileSync(cacheFile(first, "home_1.json"), JSON.stringify(cached));
    const slow = await control("/faults", {
      method: "POST",
      body: { host: "*", mode: "delay", delayMs: 6000, path: "/anime/filter" },
    });
    try {
      const second = await launch({ dataHome: first.dataHome, runtimeDir: first.runtimeDir });
      await waitForSelector(second, '[data-home-block="1"] .index-block-content-element');
      assert.deepEqual(await blockIds(second, 1), [cached[0].id]);
      assert.equal(await exists(second, '[data-home-block="1"] .loader'), true);
      await app_wait_ids(second, 1, fresh);
      // The busy mark goes with the render that shows the fresh list, or the next one.
      await second.waitFor(async () => !(await exists(second, '[data-home-block="1"] .loader')), {
        what: "block 1 without its busy mark",
      });
    } finally {
      await control(`/faults/${slow.id}`, { method: "DELETE" }).catch(() => {});
    }
  });

  async function app_wait_ids(app, index, ids) {
    await app.waitFor(async () => JSON.stringify(await blockIds(app, index)) === JSON.stringify(ids), {
      what: `block ${index} with the fresh list`,
      timeout: 20000,
    });
  }

  test("a 500 px window shows 2 cards per block and a 1901 px one 10; a card opens its anime", async () => {
    const app = await launch();
    await signIn(app);
    await homeSettled(app);
    // The main window never gets narrower than 1024 px, so the page is told a width of 500.
    await app.evaluate(
      `window.__real_inner_width = Object.getOwnPropertyDescriptor(window, "innerWidth");
       Object.defineProperty(window, "innerWidth", { configurable: true, get: () => 500 });
       window.dispatchEvent(new Event("resize"));`,
    );
    // Each block shows two rows: 2 × columns cards, or its whole list when that is shorter.
    const lengths = [0, 1, 2, 3].map((i) => JSON.parse(readFileSync(cacheFile(app, `home_${i}.json`), "utf8")).length);
    assert.ok(lengths[1] >= 10, `block 1 holds ${lengths[1]}`);
    const shows = async (cards) => {
      for (const index of [0, 1, 2, 3]) {
        if ((await blockIds(app, index)).length !== Math.min(cards, lengths[index])) return false;
      }
      return true;
    };
    await app.waitFor(() => shows(2), { what: "2 cards per block" });
    await app.evaluate(
      `if (window.__real_inner_width) Object.defineProperty(window, "innerWidth", window.__real_inner_width);
       else delete window.innerWidth;
       window.dispatchEvent(new Event("resize"));`,
    );
    await app.waitFor(() => shows(6), { what: "6 cards per block at 1024 px" });
    await setWindowSize(app, 1901, 900);
    await app.waitFor(() => shows(10), { what: "10 cards per block" });
    await assertCleanLayout(app, "home at 1901 px");
    await app.screenshot("catalogue-home-1901px");
    await setWindowSize(app, 1024, 650);

    const [id] = await blockIds(app, 3);
    const title = (await texts(app, '[data-home-block="3"] .index-block-content-element-info-title'))[0];
    await app.driver.findElement(By.css('[data-home-block="3"] .index-block-content-element-image')).click();
    await waitForSelector(app, ".immersive-list .title-content-title");
    assert.deepEqual(await texts(app, ".title-content-title"), [title]);
    const recent = await app.evaluate("return JSON.parse(localStorage.getItem('search_recent'))");
    assert.equal(recent[0].anime_id, id);

    // The access token lapses: the home page's requests, sent together, share one renewal.
    await app.evaluate(`document.cookie = "access=; max-age=-1"; localStorage.removeItem("accessauth_token");`);
    await control("/requests", { method: "DELETE" });
    await openFromSidebar(app, "Главная", "[data-home-block]");
    await homeSettled(app);
    const renewals = await requests({ path: "/users/auth/access", method: "POST" });
    assert.equal(renewals.length, 1, `access renewals: ${renewals.map((r) => r.seq)}`);
    const after = (await requests({ path: "/anime/filter", method: "GET" })).filter((r) => r.seq > renewals[0].seq);
    assert.ok(after.length >= 2, `home block requests after the renewal: ${after.length}`);
    assert.ok(after.every((r) => /^Bearer ./.test(r.headers.authorization ?? "")), "the renewed token on every block");
  });

  test("search by text after a pause and by filters", async () => {
    const app = await launch();
    await signIn(app);
    await openFromSidebar(app, "Поиск", ".search-page-input");
    await control("/requests", { method: "DELETE" });
    await typeSearch(app, "атака");
    await waitForTexts(app, ".search-page-block-title", (t) => t[0] === 'Поиск "атака":');
    await app.waitFor(async () => (await cardIds(app, ".search-page > .index-block-content")).includes(16498), {
      what: "the keyword results",
    });
    const sent = await requests({ path: "/anime/search", method: "GET" });
    assert.equal(sent.length, 1);
    assert.match(sent[0].url, /keyword=%D0%B0%D1%82%D0%B0%D0%BA%D0%B0&limit=10&page=0$/);
    await assertCleanLayout(app, "search results");

    await typeSearch(app, "");
    await waitForTexts(app, ".search-page-block-title", (t) => t[0] === "Начните писать");
    await clickText(app, ".search_filter_vars button", "Драма");
    await clickText(app, ".search_filter_vars button", "9+");
    await app.waitFor(
      async () =>
        (await requests({ path: "/anime/filter", method: "GET" })).some((r) =>
          r.url.endsWith("?page=0&size=15&genres=%D0%94%D1%80%D0%B0%D0%BC%D0%B0&score_start=9&score_end=10"),
        ),
      { what: "the combined filter query" },
    );
    // Drama scored 9 or more: Frieren and Fullmetal Alchemist, and nothing scored lower.
    const filtered = await app.waitFor(async () => {
      const ids = await cardIds(app, ".search_filter_results");
      return ids.length > 0 && !ids.includes(16498) ? ids : false;
    }, { what: "the combined filter results" });
    assert.ok(filtered.includes(5114) && filtered.includes(52991), `filter results ${filtered}`);
    await clickText(app, ".search_filter_reset", "Сбросить");
    await app.waitFor(async () => !(await exists(app, ".search_filter_results")), { what: "the filter reset" });
  });

  test("the more menu adds the anime to a folder and removes it again", async () => {
    const app = await launch();
    await signIn(app);
    await openAnime(app, 16498);
    await app.driver.findElement(By.css(".watch_button3")).click();
    await clickText(app, ".anime_more_button_menu_button", "Добавить в папку");
    await waitForSelector(app, '.anime_more_button_menu.folders [data-folder="Любимое"]');
    await settled(app);
    await assertCleanLayout(app, "folders menu");
    const entry = '.anime_more_button_menu_button[data-folder="Любимое"]';
    const mark = () => app.evaluate(`return document.querySelector('${entry} .material-symbols-rounded').textContent`);
    assert.equal(await mark(), "add");
    await app.driver.findElement(By.css(entry)).click();
    await app.waitFor(async () => (await folderOf("Любимое")).items.includes(16498), { what: "the added item" });
    assert.equal(await mark(), "remove");
    await app.driver.findElement(By.css(entry)).click();
    await app.waitFor(async () => !(await folderOf("Любимое")).items.includes(16498), { what: "the removed item" });
    assert.equal(await mark(), "add");

    // Unreachable servers: the change is undone once the client gives up.
    await app.driver.findElement(By.css(entry)).click();
    await app.waitFor(async () => (await folderOf("Любимое")).items.includes(16498), { what: "the added item" });
    await control("/faults", { method: "POST", body: { host: "*", mode: "drop", path: "/folders/" } });
    await app.driver.findElement(By.css(entry)).click();
    assert.equal(await mark(), "add");
    await app.waitFor(async () => (await mark()) === "remove", { what: "the undone removal", timeout: 15000 });
    await control("/faults", { method: "DELETE" });
  });

  test("the library renames and deletes a folder", async () => {
    const app = await launch();
    await signIn(app);
    await openFromSidebar(app, "Библиотека", ".index-block-top-buttons");
    await waitForTexts(app, ".page_tab", (t) => t.includes("На вечер"), "the folder tabs");
    assert.equal(await rightClick(app, ".page_tab", "На вечер"), true);
    await waitForTexts(app, ".library-tab-heading", (t) => t[0] === "На вечер (редактирование)");
    await assertCleanLayout(app, "folder edit tab");
    const input = await app.driver.findElement(By.css(".folders_edit_row .settings-value-input"));
    await input.sendKeys("Выходные / кино?");
    await clickText(app, ".folders-settings-block-content button", "Применить");
    assert.equal(await acceptAlert(app), "Успех!");
    assert.ok(await folderOf("Выходные / кино?"));
    assert.equal(await folderOf("На вечер"), undefined);
    // The old title is gone: its operations now fail.
    await clickText(app, ".folders-settings-block-content button", "Удалить папку");
    assert.equal(await acceptAlert(app), "Ошибка!");

    await openFromSidebar(app, "Главная", ".index-block");
    await openFromSidebar(app, "Библиотека", ".index-block-top-buttons");
    await waitForTexts(app, ".page_tab", (t) => t.includes("Выходные / кино?"), "the renamed tab");
    await rightClick(app, ".page_tab", "Выходные / кино?");
    await waitForSelector(app, ".folders-settings-block-content");
    await clickText(app, ".folders-settings-block-content button", "Удалить папку");
    assert.equal(await acceptAlert(app), "Успех!");
    assert.equal(await folderOf("Выходные / кино?"), undefined);

    // demo's lists are now this device's copy of demo's data; the next user sees none of them,
    // even while the server keeps the next user's lists back, and starts on the home page.
    await clickTab(app, "Недавно смотрели");
    await waitForSelector(app, ".library-tab-content .index-block-content-element");
    await clickTab(app, "История");
    await waitForSelector(app, ".history_el");
    for (const name of ["my_folders.json", "saves_recently.json", "saves_history.json"]) {
      await app.waitFor(() => existsSync(cacheFile(app, name)), { what: `demo's ${name}` });
    }
    await signOut(app);
    const held = [];
    for (const path of ["/folders/my", "/episodes/saves/recently", "/episodes/saves/history"]) {
      held.push(await control("/faults", { method: "POST", body: { host: "*", mode: "stall", path } }));
    }
    try {
      await signIn(app, "tester", "velmora123");
      const landed = await app.waitFor(
        () => app.evaluate("return document.querySelector('.index-block') ? 'home' : document.querySelector('.library-page') ? 'library' : false"),
        { what: "the first page tester sees" },
      );
      assert.equal(landed, "home", "tester lands on the home page");
      await app.screenshot("catalogue-next-user-home");
      await clickSidebarButton(app, "Библиотека");
      await waitForSelector(app, ".library-page");
      const heldHits = async (id) => (await control("/faults")).find((f) => f.id === id)?.hits ?? 0;
      await app.waitFor(async () => (await heldHits(held[0].id)) > 0 && (await heldHits(held[1].id)) > 0, {
        what: "the held folder and recently-watched requests",
      });
      assert.deepEqual(await texts(app, ".page_tab"), ["Недавно смотрели", "История", "Скачаное", "+"]);
      assert.equal(await exists(app, ".library-tab-content .index-block-content-element"), false, "demo's recently watched");
      await clickTab(app, "История");
      await app.waitFor(async () => (await heldHits(held[2].id)) > 0, { what: "the held history request" });
      await waitForSelector(app, ".library-tab-heading .loader");
      assert.equal(await exists(app, ".history_el"), false, "demo's watch history");
      await app.screenshot("catalogue-next-user-history-held");
    } finally {
      await control("/faults", { method: "DELETE" });
    }
    // Released, tester's own history (one save) arrives.
    await app.waitFor(async () => (await app.evaluate("return document.querySelectorAll('.history_el').length")) === 1, {
      what: "tester's history",
    });
  });

  test("every page at 1024×650 in both themes: no cut or overlapping text, no sideways scrolling", async () => {
    const app = await launch();
    await signIn(app);
    await homeSettled(app);
    await app.evaluate(
      `localStorage.setItem("search_recent", JSON.stringify([
        { anime_id: 52991, title: "Провожающая в последний путь Фрирен", pic: "https://127.0.0.1:27806/media/poster/52991.png" },
        { anime_id: 5114, title: "Стальной алхимик: Братство", pic: "https://127.0.0.1:27806/media/poster/5114.png" },
      ]));
      // The list is the signed-in user's own.
      localStorage.setItem("cache_owner_search_recent", localStorage.getItem("session_user"));`,
    );
    const check = async (name) => {
      await settled(app);
      await assertCleanLayout(app, name);
      await app.screenshot(name);
    };
    for (const theme of ["dark", "light"]) {
      await setTheme(app, theme);
      await homeSettled(app);
      await check(`catalogue-home-${theme}`);

      await openFromSidebar(app, "Поиск", ".search-page-input");
      await waitForSelector(app, ".search_recent_element");
      await check(`catalogue-search-${theme}`);
      await clickText(app, ".search_more", "...");
      await check(`catalogue-search-genres-${theme}`);
      await clickText(app, ".search_filter_vars button", "Фэнтези");
      await waitForSelector(app, ".search_filter_results .index-block-content-element");
      await check(`catalogue-search-filter-results-${theme}`);
      await typeSearch(app, "стальной");
      await app.waitFor(async () => (await cardIds(app, ".search-page > .index-block-content")).length > 0, {
        what: "keyword results",
      });
      await check(`catalogue-search-results-${theme}`);

      await openAnime(app, 5114);
      await check(`catalogue-anime-${theme}`);
      await app.driver.findElement(By.css(".watch_button3")).click();
      await check(`catalogue-anime-menu-${theme}`);
      await clickText(app, ".anime_more_button_menu_button", "Добавить в папку");
      await waitForSelector(app, ".anime_more_button_menu.folders [data-folder]");
      await check(`catalogue-anime-folders-${theme}`);
      await app.driver.findElement(By.css(".anime_more_button_close")).click();
      await app.driver.findElement(By.css(".ilap-episode-button")).click();
      await waitForSelector(app, ".ilap-episode-context-menu");
      await check(`catalogue-anime-episode-menu-${theme}`);
      await app.driver.findElement(By.css(".ilap-episode-button")).click();
      await app.driver.findElement(By.css(".immersive-list-anime-poster")).click();
      await check(`catalogue-anime-poster-${theme}`);
      await app.driver.findElement(By.css(".immersive-list-anime-poster-full-view-cont")).click();

      await openFromSidebar(app, "Библиотека", ".index-block-top-buttons");
      await waitForSelector(app, ".library-page .index-block-content-element");
      await check(`catalogue-library-recently-${theme}`);
      await clickText(app, ".page_tab", "История");
      await waitForSelector(app, ".history_el");
      await app.waitFor(async () => !(await exists(app, ".library-page .search_loader")), { what: "the history" });
      await check(`catalogue-library-history-${theme}`);
      await clickText(app, ".page_tab", "Скачаное");
      await check(`catalogue-library-downloads-${theme}`);
      await clickText(app, ".page_tab", "Буду смотреть");
      await waitForSelector(app, ".load_more_button");
      await check(`catalogue-library-folder-${theme}`);
      await rightClick(app, ".page_tab", "Буду смотреть");
      await waitForSelector(app, ".folders-settings-block-content");
      await check(`catalogue-library-folder-edit-${theme}`);
      await clickText(app, ".page_tab", "+");
      await waitForTexts(app, ".library-tab-heading", (t) => t[0] === "Новая папка");
      await check(`catalogue-library-new-folder-${theme}`);
    }
  });

  test("the keyboard alone opens an anime from the home page and an episode in the player", async () => {
    const app = await launch();
    await signIn(app);
    await homeSettled(app);
    // Real Tab presses until focus is on an element matching the selector; the path is kept.
    const path = [];
    const tabTo = async (selector) => {
      for (let presses = 0; presses < 80; presses += 1) {
        await app.driver.actions().keyDown(Key.TAB).keyUp(Key.TAB).perform();
        const at = await app.evaluate(
          `const e = document.activeElement;
           if (!e || e === document.body) return { what: "body" };
           const shown = e.getBoundingClientRect().width > 0 && getComputedStyle(e).visibility === "visible";
           return { what: e.className || e.tagName, label: e.getAttribute("aria-label") ?? "", shown,
             ring: e.matches(":focus-visible") && getComputedStyle(e).outlineStyle !== "none",
             open: !!document.querySelector(".navigation.hover"), hit: e.matches(arguments[0]) };`,
          selector,
        );
        path.push(at);
        if (at.hit) return at;
      }
      assert.fail(`Tab never reached ${selector}: ${JSON.stringify(path.map((p) => p.what))}`);
    };

    // On its way the focus passes through the sidebar's user box, which opens the bar for it.
    const card = await tabTo(".index-block-content-element-image");
    const box = path.filter((p) => /navigation-user/.test(p.what));
    assert.deepEqual(
      box.map((p) => [p.label, p.shown, p.open]),
      [
        ["", true, true],
        ["Настройки", true, true],
        ["Выйти", true, true],
      ],
      JSON.stringify(path),
    );
    assert.ok(path.every((p) => p.what === "body" || (p.shown && p.ring)), `every stop shows the focus ring: ${JSON.stringify(path)}`);
    assert.equal(card.ring, true);
    await app.screenshot("catalogue-keyboard-card-focused");
    const title = await app.evaluate(
      "return document.activeElement.closest('.index-block-content-element').querySelector('.index-block-content-element-info-title').textContent",
    );
    await app.driver.actions().keyDown(Key.ENTER).keyUp(Key.ENTER).perform();
    await waitForTexts(app, ".immersive-list .title-content-title", (t) => t[0] === title, "the card's anime page");
    await app.waitFor(() => exists(app, ".immersive-list-anime-page-episodes-episode"), { what: "the episode rows" });

    path.length = 0;
    const row = await tabTo(".immersive-list-anime-page-episodes-episode");
    assert.equal(row.ring, true);
    await app.screenshot("catalogue-keyboard-episode-focused");
    const episode = await app.evaluate("return document.activeElement.querySelector('.immersive-list-anime-page-episodes-episode-title').textContent");
    await app.driver.actions().keyDown(Key.ENTER).keyUp(Key.ENTER).perform();
    await waitForSelector(app, "video");
    assert.equal(await exists(app, ".navigation"), false);
    assert.equal(episode, "1 эпизод");
  });

  test("a banned title is blocked in a restricted country and shown elsewhere", async () => {
    const app = await launch();
    await signIn(app);
    await app.waitFor(() => app.evaluate("return !!document.querySelector('.index-block')"), { what: "home" });
    await openAnime(app, 1535);
    await waitForTexts(app, ".ban_alert", (t) => t[0] === "Данное аниме недоступно для просмотра в России и странах СНГ");
    assert.equal(await exists(app, ".watch_button"), false);
    assert.equal(await exists(app, ".anime_more_button_cont"), false);
    await waitForTexts(app, ".immersive-list-anime-page-episodes-loader .loader_text", (t) =>
      t.includes("Это аниме заблокировано в вашей стране :("),
    );
    assert.equal(await exists(app, ".immersive-list-anime-page-episodes-episode"), false);
    await assertCleanLayout(app, "blocked anime");
    await app.screenshot("catalogue-anime-blocked");
    await app.stop();

    await control("/connection-info", {
      method: "POST",
      body: { body: { ip: "127.0.0.1", country: "DE", city: "Berlin" } },
    });
    const elsewhere = await launch({ dataHome: app.dataHome, runtimeDir: app.runtimeDir });
    await waitForSelector(elsewhere, ".navigation");
    await openAnime(elsewhere, 1535);
    await waitForSelector(elsewhere, ".watch_button");
    assert.equal(await exists(elsewhere, ".ban_alert"), false);
    await waitForSelector(elsewhere, ".immersive-list-anime-page-episodes-episode");
  });
});
