// @vitest-environment jsdom
import React from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { anime, click, create_harness, ok, settle } from "../test_support/page_harness.jsx";
import { create_store } from "../store/create_store.js";
import { AnimePage } from "./AnimePage.jsx";
import { darken_hex_colour } from "./colour.js";
import { load_cached_episodes, save_cached_episodes } from "./episodes_cache.js";
import { sort_folders } from "../users/folders.js";
import { is_blocked_for_user, is_restricted_country } from "./restriction.js";

vi.mock("fast-average-color", () => ({
  FastAverageColor: class {
    getColor() {
      return { hex: "#ffffff" };
    }
    destroy() {}
  },
}));

const h = create_harness();

beforeEach(() => {
  h.start({ "plugin:opener|open_path": () => null });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  h.stop();
  vi.restoreAllMocks();
});

describe("folder, restriction and colour rules", () => {
  it("sorts fixed folders first in their order, then the newest", () => {
    const folders = [
      { title: "Отслеживаемое", createdDate: "2024-01-01T00:00:00Z" },
      { title: "A", createdDate: "2024-03-01T00:00:00Z" },
      { title: "Буду смотреть", createdDate: "2024-05-01T00:00:00Z" },
      { title: "B", createdDate: "2024-02-01T00:00:00Z" },
    ];
    const sorted = sort_folders(folders);
    expect(sorted).toBe(folders);
    expect(sorted.map((f) => f.title)).toEqual(["Буду смотреть", "Отслеживаемое", "A", "B"]);
  });

  it.each([
    [{ country: "ru" }, true, true],
    [{ country: "DE" }, true, false],
    [{ offline: true }, true, true],
    [undefined, true, false],
    [{ country: "RU" }, false, false],
  ])("connection %j, banned %s: blocked %s", (info, banned, blocked) => {
    expect(is_blocked_for_user(info, { id: 1, banned })).toBe(blocked);
  });

  it("every restricted code counts in any case", () => {
    for (const code of ["AZ", "am", "By", "KZ", "KG", "MD", "RU", "UA", "TJ", "UZ", "", undefined]) {
      expect(is_restricted_country(code)).toBe(true);
    }
    expect(is_restricted_country("FI")).toBe(false);
  });

  it.each([
    ["#ffffff", 30, "rgb(178, 178, 178)"],
    ["#202020", 30, "rgb(0, 0, 0)"],
    ["#8040c0", 33, "rgb(44, 0, 108)"],
    ["", 30, ""],
    ["#ffffff", 0, ""],
  ])("darken_hex_colour(%j, %s) is %j", (colour, percent, expected) => {
    expect(darken_hex_colour(colour, percent)).toBe(expected);
  });

  it("keeps one episodes entry per anime, the newest last, and ignores empty lists", async () => {
    await Promise.all([
      save_cached_episodes(1, [{ ID: 10 }]),
      save_cached_episodes(2, [{ ID: 20 }]),
      save_cached_episodes(1, [{ ID: 11 }]),
      save_cached_episodes(3, []),
      save_cached_episodes(0, [{ ID: 1 }]),
    ]);
    expect(h.file("episodes.json")).toEqual([
      { anime_id: 2, episodes: [{ ID: 20 }] },
      { anime_id: 1, episodes: [{ ID: 11 }] },
    ]);
    expect(await load_cached_episodes(1)).toEqual([{ ID: 11 }]);
    expect(await load_cached_episodes(3)).toEqual([]);
  });
});

const record = (extra = {}) =>
  anime(5114, {
    uhd: true,
    genres: [{ name: "Экшен" }, { name: "Драма" }, { name: "Фэнтези" }],
    season: "fall_2024",
    description: "Братья [b]Элрики[/b] ищут [[камень]].",
    ...extra,
  });

function routes(overrides = {}) {
  return {
    "GET anime/ids?ids=5114": ok([record()]),
    "GET episodes/saves/anime/5114?size=1": ok([]),
    "GET episodes/anime/5114": ok([
      { ID: 501, number: 1, translations: [{}, {}] },
      { ID: 502, number: 2, translations: [{}] },
    ]),
    "GET folders/my": ok([
      { title: "Любимое", createdDate: "2024-02-01T00:00:00Z" },
      { title: "Буду смотреть", createdDate: "2024-01-01T00:00:00Z" },
      { title: "Отслеживаемое", createdDate: "2024-01-01T00:00:00Z" },
    ]),
    "GET folders/anime/5114": ok([{ title: "Любимое" }]),
    ...overrides,
  };
}

function open_page(extra_state) {
  const store = create_store();
  store.dispatch({ type: "common/setPageProps", payload: { id: 5114 } });
  if (extra_state) extra_state(store);
  return h.mount(<AnimePage />, { store });
}

const state = (page) => page.store.getState().common.common;

describe("anime page", () => {
  it("shows the cached anime at once, then the server's, and caches it", async () => {
    h.files.set("animes.json", JSON.stringify([record({ titles: { russian: "Из кэша" } })]));
    let release;
    const held = new Promise((resolve) => (release = resolve));
    h.set_routes(routes({ "GET anime/ids?ids=5114": () => held.then(() => ok([record()])) }));
    const page = open_page();
    expect(page.$(".loading_page")).not.toBeNull();
    await settle();
    expect(page.$(".title-content-title").textContent).toBe("Из кэша");
    release();
    await settle();
    expect(page.$(".title-content-title").textContent).toBe("Аниме 5114");
    expect(h.file("animes.json")[0].titles.russian).toBe("Аниме 5114");
    expect(page.texts(".title-content-tags span")).toEqual(["4K", "Экшен/Драма", "2024"]);
    expect(page.$(".title-content-desc").textContent).toBe("Братья Элрики ищут камень.");
    expect(page.$(".immersive-list-anime-poster").getAttribute("src")).toBe(
      "https://127.0.0.1:27807/127.0.0.1:27806/media/poster/5114.png",
    );
  });

  it("an anime already shown sends no request", async () => {
    open_page((store) => store.dispatch({ type: "common/setCurrentAnime", payload: record() }));
    h.set_routes(routes());
    await settle();
    expect(h.sent().filter((s) => s.startsWith("GET anime/ids"))).toEqual([]);
  });

  it("one genre, no season, an empty description", async () => {
    h.set_routes(routes({ "GET anime/ids?ids=5114": ok([record({ genres: [{ name: "Драма" }], season: "", description: "", uhd: false })]) }));
    const page = open_page();
    await settle();
    expect(page.texts(".title-content-tags span")).toEqual(["HD", "Драма"]);
    expect(page.$(".title-content-desc").textContent).toBe("Нет описания");
  });

  it("tints the page with the poster's colour", async () => {
    h.set_routes(routes());
    const page = open_page();
    await settle();
    const poster = page.$(".immersive-list-anime-poster");
    Object.defineProperty(poster, "complete", { value: false, configurable: true });
    poster.dispatchEvent(new Event("load"));
    await settle();
    expect(page.$(".immersive-list-bg").style.backgroundImage).toBe(
      "linear-gradient(180deg, rgb(178, 178, 178) 36%, rgb(23, 23, 23))",
    );
    expect(page.$(".immersive-list-anime-page-title-content").style.backgroundImage).toBe(
      "linear-gradient(180deg, rgb(178, 178, 178), rgb(171, 171, 171))",
    );
  });

  it("a banned anime in a restricted country shows only the notice and the blocked line", async () => {
    h.set_routes(routes({ "GET anime/ids?ids=5114": ok([record({ banned: true })]) }));
    const page = open_page((store) => store.dispatch({ type: "common/setInternetInfo", payload: { country: "RU" } }));
    await settle();
    expect(page.$(".ban_alert").textContent).toBe("Данное аниме недоступно для просмотра в России и странах СНГ");
    expect(page.$(".watch_button")).toBeNull();
    expect(page.$(".anime_more_button_cont")).toBeNull();
    expect(page.$$(".immersive-list-anime-page-episodes-episode")).toEqual([]);
    expect(page.$(".immersive-list-anime-page-episodes-loader").textContent).toContain(
      "Это аниме заблокировано в вашей стране :(",
    );
    expect(h.file("episodes.json")[0].anime_id).toBe(5114);
  });

  it("the resume button reads the save and opens the player at it", async () => {
    h.set_routes(
      routes({
        "GET episodes/saves/anime/5114?size=1": ok([{ episode: { anime_id: 5114, number: 3 }, time: 754 }]),
      }),
    );
    const page = open_page();
    await settle();
    expect(page.$(".watch_button").textContent).toBe("3 эп. (12:34)");
    await click(page.$(".watch_button"));
    expect(state(page).pageProps).toEqual({ id: 5114, watch_save: { animeId: 5114, episode: 3, time: 754 } });
    expect(state(page).currentPageLoading).toEqual({ page: "player" });
  });

  it("without a save the button starts the player with the id only", async () => {
    h.set_routes(routes());
    const page = open_page();
    await settle();
    expect(page.$(".watch_button").textContent).toBe("Смотреть");
    await click(page.$(".watch_button"));
    expect(state(page).pageProps).toEqual({ id: 5114 });
  });

  it("lists episodes from the cache, then the reply; a row opens the player at its start", async () => {
    h.files.set("episodes.json", JSON.stringify([{ anime_id: 5114, episodes: [{ ID: 9, number: 9, translations: [] }] }]));
    let release;
    const held = new Promise((resolve) => (release = resolve));
    h.set_routes(routes({ "GET episodes/anime/5114": () => held.then(() => routes()["GET episodes/anime/5114"]) }));
    const page = open_page((store) => store.dispatch({ type: "common/setCurrentAnime", payload: record() }));
    await settle();
    expect(page.texts(".immersive-list-anime-page-episodes-episode-title")).toEqual(["9 эпизод"]);
    expect(page.$(".immersive-list-anime-page-episodes-loader").textContent).toBe("Эпизоды еще загружаются...");
    release();
    await settle();
    expect(page.texts(".immersive-list-anime-page-episodes-episode-title")).toEqual(["1 эпизод", "2 эпизод"]);
    expect(page.texts(".immersive-list-anime-page-episodes-episode-desc")).toEqual(["2 озвучек", "1 озвучек"]);
    expect(page.texts(".immersive-list-anime-page-episodes-episode-index")).toEqual(["1", "2"]);
    expect(page.$(".immersive-list-anime-page-episodes-loader")).toBeNull();
    expect(h.file("episodes.json")[0].episodes.map((e) => e.ID)).toEqual([501, 502]);
    await click(page.$$(".episode_download_button")[0]);
    await settle();
    expect(document.querySelector(".diag-window")).not.toBeNull();
    await click(document.querySelector(".diag"));
    expect(state(page).currentPageLoading).toEqual({ page: "index" });
    await click(page.$$(".ilap-episode-button")[1]);
    expect(page.$(".ilap-episode-context-menu").textContent).toContain("тут покашта нет кнопок :((");
    expect(state(page).currentPageLoading).toEqual({ page: "index" });
    await click(page.$$(".immersive-list-anime-page-episodes-episode")[1]);
    expect(state(page).pageProps).toEqual({ id: 5114, watch_save: { animeId: 5114, episode: 2, time: 0 } });
    expect(state(page).currentPageLoading).toEqual({ page: "player" });
  });

  it("the keyboard reaches the poster, the rows and the more menu's entries, and Enter or Space acts", async () => {
    h.set_routes(routes());
    const page = open_page();
    await settle();
    const press = async (element, key) => {
      element.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
      await settle();
    };
    const [first, second] = page.$$(".immersive-list-anime-page-episodes-episode");
    expect([first.tabIndex, second.tabIndex]).toEqual([0, 0]);
    // A key on the row's own button is the button's: the player does not open.
    await press(first.querySelector(".ilap-episode-button"), "Enter");
    expect(state(page).currentPageLoading).toEqual({ page: "index" });

    // The poster's full view takes the focus and gives it back when closed.
    const poster = page.$(".immersive-list-anime-poster");
    const full_view = page.$(".immersive-list-anime-poster-full-view-cont");
    expect([poster.tabIndex, full_view.tabIndex]).toEqual([0, -1]);
    await press(poster, "Enter");
    expect(document.activeElement).toBe(full_view);
    await press(full_view, " ");
    expect(full_view.className).toContain("hidden");
    expect(document.activeElement).toBe(poster);

    // The more menu's entries are Tab stops only while the menu shows.
    const entries = () => page.$$(".anime_more_button_menu_button").map((b) => b.tabIndex);
    expect(entries()).toEqual([-1, -1, -1]);
    await click(page.$(".watch_button3"));
    expect(entries()).toEqual([0, 0, 0]);
    await press(page.$$(".anime_more_button_menu_button")[1], " ");
    expect(page.$(".anime_more_button_menu.folders")).not.toBeNull();

    await press(second, "Enter");
    expect(state(page).pageProps).toEqual({ id: 5114, watch_save: { animeId: 5114, episode: 2, time: 0 } });
    expect(state(page).currentPageLoading).toEqual({ page: "player" });
  });

  it("opens the anime on the site and the watch-together page", async () => {
    h.set_routes(routes());
    const page = open_page();
    await settle();
    await click(page.$$(".watch_button2").find((b) => b.textContent === "Открыть на сайте"));
    expect(h.bridge.calls.find((c) => c.command === "plugin:opener|open_path").args).toEqual({
      path: "https://127.0.0.1:27804/anime/5114",
    });
    await click(page.$(".watch_button3"));
    await click(page.$$(".anime_more_button_menu_button").find((b) => b.textContent === "Смотреть вместе"));
    expect(state(page).pageProps).toEqual({ id: 5114 });
    expect(state(page).currentPageLoading).toEqual({ page: "watch-together" });
  });
});

describe("more menu", () => {
  const entry = (page, text) => page.$$(".anime_more_button_menu_button").find((b) => b.textContent.includes(text));
  const folder_icons = (page) =>
    page.$$(".anime_more_button_menu_button[data-folder]").map((b) => `${b.textContent}`);

  it("lists the sorted folders with add and remove marks and undoes a refused change", async () => {
    let refuse;
    const held = new Promise((resolve) => (refuse = resolve));
    h.set_routes(
      routes({
        "PUT folders/%D0%91%D1%83%D0%B4%D1%83%20%D1%81%D0%BC%D0%BE%D1%82%D1%80%D0%B5%D1%82%D1%8C/items/5114": ok(null),
        "DELETE folders/%D0%9B%D1%8E%D0%B1%D0%B8%D0%BC%D0%BE%D0%B5/items/5114": () =>
          held.then(() => ({ status: 403, data: {} })),
      }),
    );
    const page = open_page();
    await settle();
    await click(page.$(".watch_button3"));
    expect(page.$(".anime_more_button_menu").className).toBe("anime_more_button_menu menu");
    await click(entry(page, "Добавить в папку"));
    expect(page.$(".anime_more_button_menu").className).toBe("anime_more_button_menu folders");
    expect(folder_icons(page)).toEqual(["addБуду смотреть", "addОтслеживаемое", "removeЛюбимое"]);
    await click(entry(page, "Буду смотреть"));
    expect(folder_icons(page)[0]).toBe("removeБуду смотреть");
    await click(entry(page, "Любимое"));
    expect(folder_icons(page)[2]).toBe("addЛюбимое");
    refuse();
    await settle();
    expect(folder_icons(page)).toEqual(["removeБуду смотреть", "addОтслеживаемое", "removeЛюбимое"]);
    await click(page.$(".anime_more_button_close"));
    expect(page.$(".anime_more_button_menu").className).toBe("anime_more_button_menu hidden");
  });

  it("asks for the folders again when the cached record is replaced by the server's", async () => {
    h.files.set("animes.json", JSON.stringify([record({ titles: { russian: "Из кэша" } })]));
    let release;
    const held = new Promise((resolve) => (release = resolve));
    h.set_routes(routes({ "GET anime/ids?ids=5114": () => held.then(() => ok([record()])) }));
    const asked = () => h.sent().filter((s) => s === "GET folders/my" || s === "GET folders/anime/5114");
    const page = open_page();
    await settle();
    expect(page.$(".title-content-title").textContent).toBe("Из кэша");
    expect(asked()).toEqual(["GET folders/my", "GET folders/anime/5114"]);
    release();
    await settle();
    expect(page.$(".title-content-title").textContent).toBe("Аниме 5114");
    expect(asked()).toEqual(["GET folders/my", "GET folders/anime/5114", "GET folders/my", "GET folders/anime/5114"]);
  });

  it("follows through the follow folder and returns to the old state on failure", async () => {
    const follow = "%D0%9E%D1%82%D1%81%D0%BB%D0%B5%D0%B6%D0%B8%D0%B2%D0%B0%D0%B5%D0%BC%D0%BE%D0%B5";
    h.set_routes(
      routes({
        [`GET folders/${follow}`]: ok({ title: "Отслеживаемое", createdDate: "2024-01-01T00:00:00Z" }),
        [`PUT folders/${follow}/items/5114`]: ok(null),
        [`DELETE folders/${follow}/items/5114`]: { status: 403, data: {} },
      }),
    );
    const page = open_page();
    await settle();
    await click(page.$(".watch_button3"));
    expect(entry(page, "Отслеживать")).toBeDefined();
    await click(entry(page, "Отслеживать"));
    await settle();
    expect(h.sent()).toContain(`PUT folders/${follow}/items/5114`);
    expect(entry(page, "Перестать отслеживать")).toBeDefined();
    await click(entry(page, "Перестать отслеживать"));
    await settle();
    expect(h.sent()).toContain(`DELETE folders/${follow}/items/5114`);
    expect(entry(page, "Перестать отслеживать")).toBeDefined();
  });
});
