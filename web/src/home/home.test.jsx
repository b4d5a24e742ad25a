// @vitest-environment jsdom
import React from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { anime, click, create_harness, ok, settle } from "../test_support/page_harness.jsx";
import { AnimeCard } from "../components/AnimeCard.jsx";
import { HomePage } from "./HomePage.jsx";

const h = create_harness();

const FILTER_UHD = "GET anime/filter?size=15&page=0&uhd=true";
const FILTER_ONGOING = "GET anime/filter?size=15&page=0&score_start=7&status=ongoing&kind=tv";
const FILTER_TOP = "GET anime/filter?size=15&page=0&score_start=9";
const list = (...ids) => ids.map((id) => anime(id));

function routes(overrides = {}) {
  return {
    "GET episodes/saves/popular?days=7": ok([3, 1, 2]),
    "GET anime/ids?ids=3,1,2": ok(list(3, 1, 2)),
    [FILTER_UHD]: ok(list(10, 11)),
    [FILTER_ONGOING]: ok(list(20)),
    [FILTER_TOP]: ok(list(30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40)),
    "GET users/friends/my?size=99&page=0": ok({
      content: [{ target: { id: "f-1", username: "kenji" } }, { target: { id: "f-2", username: "neko-san" } }],
      count: 2,
    }),
    "GET events/presense?users=kenji,neko-san": ok([{ username: "kenji" }]),
    ...overrides,
  };
}

const block_ids = (page, index) =>
  page.$$(`[data-home-block="${index}"] .index-block-content-element`).map((e) => Number(e.dataset.animeId));

beforeEach(() => {
  h.start();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  Object.defineProperty(window, "innerWidth", { configurable: true, value: 1024 });
});
afterEach(() => {
  h.stop();
  vi.restoreAllMocks();
});

describe("home page", () => {
  it("shows each block's file at once and then the reply, written back to the files", async () => {
    h.files.set("home_1.json", JSON.stringify(list(5, 6)));
    h.files.set("home_3.json", JSON.stringify([]));
    let release;
    const held = new Promise((resolve) => (release = resolve));
    h.set_routes(routes({ [FILTER_UHD]: () => held.then(() => ok(list(10, 11))) }));
    const page = h.mount(<HomePage />);
    await settle();
    expect(block_ids(page, 1)).toEqual([5, 6]);
    expect(page.$('[data-home-block="1"] .loader')).not.toBeNull();
    expect(block_ids(page, 0)).toEqual([3, 1, 2]);
    release();
    await settle();
    expect(block_ids(page, 1)).toEqual([10, 11]);
    expect(page.$('[data-home-block="1"] .loader')).toBeNull();
    expect(h.file("home_1.json").map((a) => a.id)).toEqual([10, 11]);
    expect(h.file("home_0.json").map((a) => a.id)).toEqual([3, 1, 2]);
    const cached = h.file("animes.json").map((a) => a.id).sort((a, b) => a - b);
    expect(cached).toEqual([1, 2, 3, 10, 11, 20, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40]);
    expect(page.texts(".index-page-block-title.wl span")).toEqual([
      "Сейчас смотрят",
      "Доступно в 4К",
      "Онгоинги",
      "Лучшее",
    ]);
  });

  it("a failed request keeps the cached list; a file holding null shows nothing", async () => {
    h.files.set("home_2.json", JSON.stringify(list(7)));
    h.files.set("home_3.json", "null");
    h.set_routes(
      routes({
        [FILTER_ONGOING]: { status: 404, data: {} },
        [FILTER_TOP]: { status: 400, data: {} },
        "GET episodes/saves/popular?days=7": { status: 403, data: {} },
      }),
    );
    const page = h.mount(<HomePage />);
    await settle();
    expect(block_ids(page, 2)).toEqual([7]);
    expect(block_ids(page, 3)).toEqual([]);
    expect(page.$('[data-home-block="0"] .loader')).toBeNull();
    expect(h.file("home_2.json").map((a) => a.id)).toEqual([7]);
    expect(h.file("home_3.json")).toBeNull();
  });

  it("entries of a damaged file that are not records show no card", async () => {
    h.files.set("home_2.json", JSON.stringify([null, 7, anime(5)]));
    h.set_routes(routes({ [FILTER_ONGOING]: { status: 404, data: {} } }));
    const page = h.mount(<HomePage />);
    await settle();
    expect(block_ids(page, 2)).toEqual([5]);
  });

  it("an empty reply empties the block and is written", async () => {
    h.files.set("home_1.json", JSON.stringify(list(5)));
    h.set_routes(routes({ [FILTER_UHD]: ok([]) }));
    const page = h.mount(<HomePage />);
    await settle();
    expect(block_ids(page, 1)).toEqual([]);
    expect(h.file("home_1.json")).toEqual([]);
  });

  it.each([
    [500, 2],
    [1024, 6],
    [1901, 10],
  ])("a %s px window shows %s cards per block", async (width, cards) => {
    Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
    h.set_routes(routes());
    const page = h.mount(<HomePage />);
    await settle();
    expect(block_ids(page, 3)).toHaveLength(cards);
  });

  it("follows resizes of the window", async () => {
    h.set_routes(routes());
    const page = h.mount(<HomePage />);
    await settle();
    Object.defineProperty(window, "innerWidth", { configurable: true, value: 800 });
    window.dispatchEvent(new Event("resize"));
    await settle(1);
    expect(block_ids(page, 3)).toHaveLength(4);
  });

  it("sets the activity and counts the friends with a presence", async () => {
    h.set_routes(routes());
    const page = h.mount(<HomePage />);
    await settle();
    const activity = h.bridge.calls.find((c) => c.command === "update_rich_presence");
    expect(activity.args).toMatchObject({ details: "Смотрит аниме в 4К", stateText: "на 127.0.0.1" });
    expect(page.$(".friends-online").textContent).toContain("1 друзей в сети");
    expect(h.file("users.json").map((u) => u.username)).toEqual(["kenji", "neko-san"]);
  });

  it("friends whose record does not fit are neither cached nor asked about", async () => {
    h.set_routes(
      routes({
        "GET users/friends/my?size=99&page=0": ok({
          content: [
            { target: { id: "f-0", username: { n: 1 } } },
            null,
            { target: { id: "f-1", username: "kenji" } },
            { target: "neko-san" },
            { target: { id: "f-2", username: "neko-san" } },
          ],
          count: 5,
        }),
      }),
    );
    const page = h.mount(<HomePage />);
    await settle();
    expect(page.$(".friends-online").textContent).toContain("1 друзей в сети");
    expect(h.file("users.json").map((u) => u.username)).toEqual(["kenji", "neko-san"]);
  });

  it("the header opens the profile, the friends and watch-together pages and flips the theme", async () => {
    h.set_routes(routes());
    const page = h.mount(<HomePage />);
    page.store.dispatch({ type: "common/setTheme", payload: "dark" });
    await settle();
    const state = () => page.store.getState().common.common;
    await click(page.$(".user-block-username"));
    expect(state().pageProps).toEqual({ username: "demo" });
    expect(state().currentPageLoading).toEqual({ page: "profile" });
    await click(page.$(".friends-online"));
    expect(state().currentPageLoading).toEqual({ page: "friends" });
    const [, together, theme] = page.$$(".index-top-block-button");
    await click(together);
    expect(state().currentPageLoading).toEqual({ page: "watch-together-enter" });
    expect(theme.textContent).toBe("Темная");
    await click(theme);
    expect(state().theme).toBe("light");
    expect(theme.textContent).toBe("Светлая");
    await click(theme);
    expect(state().theme).toBe("dark");
    expect(page.$(".user-block-avatar").style.backgroundImage).toContain("/media/user/demo/60");
  });
});

describe("AnimeCard", () => {
  const render_card = (record) => {
    const page = h.mount(<AnimeCard anime={record} dispatch={(action) => page.store.dispatch(action)} />);
    return page;
  };

  it.each([
    [{ uhd: true, score: 8.4, rating: "pg_13" }, ["4K", "8.4", "13+"], "84% Рекомендуют"],
    [{ score: 8.45, rating: "r_plus" }, ["8.45", "18+"], "85% Рекомендуют"],
    [{ score: 0, rating: "none", status: "anons" }, [], "Анонс"],
    [{ score: undefined, rating: "", status: "released" }, [], "Нет информации"],
    [{ score: 9, banned: true, rating: "rx" }, ["9", "18+"], "Недоступно в РФ"],
  ])("%j shows tags %j and %j", (fields, tags, line) => {
    const page = render_card(anime(1, fields));
    expect(page.texts(".index-block-content-element-image-tag")).toEqual(tags);
    expect(page.$(".index-block-content-element-info-desc").textContent.replace(/\s+/g, " ").trim()).toBe(line);
  });

  it("uses the wide poster when there is one", () => {
    const wide = render_card(anime(1, { horizontal_poster: "https://h/wide.png" }));
    expect(wide.$(".index-block-content-element-image-img").style.backgroundImage).toBe('url("https://h/wide.png")');
    const tall = render_card(anime(2, { horizontal_poster: "" }));
    expect(tall.$$(".index-block-content-element-image-img")[0].style.backgroundImage).toContain("/poster/2.png");
  });

  it("opens the anime page; only the picture records a recent search", async () => {
    const page = render_card(anime(42, { titles: { russian: "Сорок два" } }));
    page.store.dispatch({ type: "common/setCurrentAnime", payload: anime(1) });
    const state = () => page.store.getState().common.common;
    await click(page.$(".index-block-content-element-info"));
    expect(state().currentAnime).toBeUndefined();
    expect(state().pageProps).toEqual({ id: 42 });
    expect(state().currentPageLoading).toEqual({ page: "anime" });
    expect(localStorage.getItem("search_recent")).toBeNull();
    await click(page.$(".index-block-content-element-image"));
    expect(JSON.parse(localStorage.getItem("search_recent"))).toEqual([
      { anime_id: 42, title: "Сорок два", pic: "https://127.0.0.1:27806/media/poster/42.png" },
    ]);
  });
});
