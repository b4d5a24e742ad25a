// @vitest-environment jsdom
import React from "react";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { anime, click, create_harness, ok, settle, type_into } from "../test_support/page_harness.jsx";
import { filter_query, genre_filters, toggle_filter, episode_count_filters, status_filters, extra_filters } from "./filters.js";
import { SearchPage } from "./SearchPage.jsx";

const h = create_harness();
const genre = (ru) => genre_filters.find((g) => g.ru === ru);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  h.start();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  h.stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const advance = (ms) => act(async () => vi.advanceTimersByTimeAsync(ms));
const searches = () => h.sent().filter((s) => s.startsWith("GET anime/search"));
const button = (page, text) => page.$$("button").find((b) => b.textContent === text);

describe("filter rules", () => {
  it("builds the form-encoded query in its fixed order", () => {
    const selection = [
      extra_filters[0],
      genre("Комедия"),
      status_filters[2],
      genre("Драма"),
      episode_count_filters[0],
    ];
    expect(filter_query(selection)).toBe(
      "page=0&size=15&genres=%D0%9A%D0%BE%D0%BC%D0%B5%D0%B4%D0%B8%D1%8F%2C%D0%94%D1%80%D0%B0%D0%BC%D0%B0" +
        "&episodes_start=1&episodes_end=13&status=ongoing&uhd=true",
    );
    expect(filter_query([genre("Идолы (Жен.)")])).toBe(
      "page=0&size=15&genres=%D0%98%D0%B4%D0%BE%D0%BB%D1%8B+%28%D0%96%D0%B5%D0%BD.%29",
    );
    expect(genre_filters).toHaveLength(78);
  });

  it("keeps one option per group and any number of genres", () => {
    let selection = toggle_filter([], episode_count_filters[0]);
    selection = toggle_filter(selection, genre("Драма"));
    selection = toggle_filter(selection, episode_count_filters[1]);
    expect(selection.map((e) => e.ru)).toEqual(["Драма", "14-26"]);
    selection = toggle_filter(selection, episode_count_filters[1]);
    selection = toggle_filter(selection, genre("Комедия"));
    expect(selection.map((e) => e.ru)).toEqual(["Драма", "Комедия"]);
    expect(toggle_filter(selection, genre("Драма")).map((e) => e.ru)).toEqual(["Комедия"]);
  });
});

describe("search page", () => {
  it("searches once, 1.5 s after the last keystroke, and caches the results", async () => {
    h.set_routes({ "GET anime/search?keyword=%D0%B0%D1%82%D0%B0%D0%BA&limit=10&page=0": ok([anime(16498)]) });
    const page = h.mount(<SearchPage />);
    const input = page.$(".search_input");
    for (const text of ["а", "ат", "ата", "атак"]) {
      await type_into(input, text);
      await advance(500);
    }
    expect(searches()).toEqual([]);
    expect(page.$(".search_loader")).not.toBeNull();
    expect(page.$(".search-page-block-title").textContent).toBe('Поиск "атак":');
    await advance(1000);
    await settle();
    expect(searches()).toHaveLength(1);
    expect(page.$(".search_loader")).toBeNull();
    expect(page.$$(".index-block-content-element").map((e) => e.dataset.animeId)).toEqual(["16498"]);
    expect(h.file("animes.json").map((a) => a.id)).toEqual([16498]);
    expect(page.$(".search_filter")).toBeNull();
  });

  it.each([
    ["https://127.0.0.1:27804/anime/5114", 5114],
    ["Гинтама 4", 4],
  ])("Enter on %j opens anime %s at once", async (text, id) => {
    const page = h.mount(<SearchPage />);
    const input = page.$(".search_input");
    await type_into(input, text);
    await act(async () => input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    const state = page.store.getState().common.common;
    expect(state.pageProps).toEqual({ id });
    expect(state.currentPageLoading).toEqual({ page: "anime" });
    await advance(2000);
    expect(searches()).toEqual([]);
  });

  it("Enter on a text whose last number is 0 searches after the pause; clearing the text stops it", async () => {
    h.set_routes({ "GET anime/search?keyword=x0&limit=10&page=0": ok([]) });
    const page = h.mount(<SearchPage />);
    const input = page.$(".search_input");
    await type_into(input, "x0");
    await act(async () => input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(page.store.getState().common.common.currentPageLoading).toEqual({ page: "index" });
    await advance(1500);
    expect(searches()).toHaveLength(1);
    await type_into(input, "y");
    await type_into(input, "");
    await advance(2000);
    expect(searches()).toHaveLength(1);
    expect(page.$(".search_loader")).toBeNull();
    expect(page.$(".search-page-block-title").textContent).toBe("Начните писать");
  });

  it("a failed search keeps the previous results", async () => {
    h.set_routes({ "GET anime/search?keyword=a&limit=10&page=0": ok([anime(1)]) });
    const page = h.mount(<SearchPage />);
    const input = page.$(".search_input");
    await type_into(input, "a");
    await advance(1500);
    await settle();
    await type_into(input, "ab");
    await advance(1500);
    await settle();
    expect(searches()).toHaveLength(2);
    expect(page.$$(".index-block-content-element")).toHaveLength(1);
  });

  it("recent searches open the anime, move to the front, and delete without opening", async () => {
    h.own("search_recent");
    localStorage.setItem(
      "search_recent",
      JSON.stringify([
        { anime_id: 1, title: "Один", pic: "p1" },
        { anime_id: 2, title: "Два", pic: "p2" },
      ]),
    );
    const page = h.mount(<SearchPage />);
    expect(page.texts(".search_recent_element_title")).toEqual(["Один", "Два"]);
    await click(page.$$(".search_recent_element_delete")[0]);
    expect(page.texts(".search_recent_element_title")).toEqual(["Два"]);
    expect(JSON.parse(localStorage.getItem("search_recent")).map((e) => e.anime_id)).toEqual([2]);
    expect(page.store.getState().common.common.currentPageLoading).toEqual({ page: "index" });
    await click(page.$(".search_recent_element"));
    expect(page.store.getState().common.common.pageProps).toEqual({ id: 2 });
    expect(page.store.getState().common.common.currentPageLoading).toEqual({ page: "anime" });
  });

  it("filters: a choice queries, the results replace the recent searches, Сбросить empties both", async () => {
    h.own("search_recent");
    localStorage.setItem("search_recent", JSON.stringify([{ anime_id: 1, title: "Один", pic: "p1" }]));
    h.set_routes({
      "GET anime/filter?page=0&size=15&genres=%D0%94%D1%80%D0%B0%D0%BC%D0%B0": ok([anime(7), anime(8)]),
      "GET anime/filter?page=0&size=15&genres=%D0%94%D1%80%D0%B0%D0%BC%D0%B0&kind=movie": { status: 500, data: {} },
    });
    const page = h.mount(<SearchPage />);
    await settle();
    expect(h.sent()).toEqual([]);
    expect(page.$$(".search_filter_vars")[0].querySelectorAll("button")).toHaveLength(11);
    await click(button(page, "Драма"));
    await settle();
    expect(page.$(".search_filter.active")).not.toBeNull();
    expect(page.$$(".search_filter_results .index-block-content-element")).toHaveLength(2);
    expect(page.$(".search_recent")).toBeNull();
    expect(button(page, "Драма").className).toBe("search_active_button");
    await click(button(page, "..."));
    expect(page.$$(".search_filter_vars")[0].querySelectorAll("button")).toHaveLength(78);
    await click(button(page, "Сбросить"));
    await settle();
    expect(page.$(".search_filter_results")).toBeNull();
    expect(page.$(".search_recent")).not.toBeNull();
    expect(page.$(".search_active_button")).toBeNull();
  });

  it("a failed filter query empties the filter results", async () => {
    h.set_routes({
      "GET anime/filter?page=0&size=15&uhd=true": ok([anime(7)]),
      "GET anime/filter?page=0&size=15&kind=movie&uhd=true": { status: 400, data: {} },
    });
    const page = h.mount(<SearchPage />);
    await click(button(page, "Есть 4К"));
    await settle();
    expect(page.$$(".search_filter_results .index-block-content-element")).toHaveLength(1);
    await click(button(page, "Фильм"));
    await settle();
    expect(page.$(".search_filter_results")).toBeNull();
  });
});
