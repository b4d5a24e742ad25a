// @vitest-environment jsdom
import React from "react";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { anime, click, create_harness, ok, settle, type_into } from "../test_support/page_harness.jsx";
import { create_store } from "../store/create_store.js";
import { LibraryPage } from "./LibraryPage.jsx";

const h = create_harness();
const enc = encodeURIComponent;

const FOLDERS = [
  { title: "Любимое", createdDate: "2024-03-01T00:00:00Z" },
  { title: "Буду смотреть", createdDate: "2024-01-01T00:00:00Z" },
  { title: "folder_x", createdDate: "2024-02-01T00:00:00Z" },
];

function routes(overrides = {}) {
  return {
    "GET folders/my": ok(FOLDERS),
    "GET episodes/saves/recently": ok([3, 1]),
    "GET anime/ids?ids=3,1": ok([anime(3), anime(1)]),
    ...overrides,
  };
}

function open_library(props) {
  const store = create_store();
  if (props) store.dispatch({ type: "common/setPageProps", payload: props });
  return h.mount(<LibraryPage />, { store });
}

const tab = (page, text) => page.$$(".page_tab").find((b) => b.textContent === text);
const right_click = async (element) => {
  let prevented = false;
  await act(async () => {
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    element.dispatchEvent(event);
    prevented = event.defaultPrevented;
  });
  return prevented;
};
const card_ids = (page) => page.$$(".index-block-content-element").map((e) => Number(e.dataset.animeId));

beforeEach(() => {
  h.start();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(window, "alert").mockImplementation(() => {});
});
afterEach(() => {
  h.stop();
  vi.restoreAllMocks();
});

describe("library tabs", () => {
  it("a user without folders sees the fixed tabs, the separator and +; no folder file is written", async () => {
    h.set_routes(routes({ "GET folders/my": ok([]) }));
    const page = open_library();
    await settle();
    expect(page.texts(".index-block-top-buttons > *")).toEqual(["Недавно смотрели", "История", "Скачаное", "", "+"]);
    expect(page.$(".tab_sep")).not.toBeNull();
    expect(page.$(".page_tab.active").textContent).toBe("Недавно смотрели");
    expect(h.files.has("my_folders.json")).toBe(false);
  });

  it("shows the cached folders at once, then the sorted reply, which is written", async () => {
    h.user_file("my_folders.json", JSON.stringify([{ title: "Старая", createdDate: "2020-01-01T00:00:00Z" }]));
    let release;
    const held = new Promise((resolve) => (release = resolve));
    h.set_routes(routes({ "GET folders/my": () => held.then(() => ok(FOLDERS)) }));
    const page = open_library();
    await settle();
    expect(tab(page, "Старая")).toBeDefined();
    release();
    await settle();
    expect(page.texts(".page_tab").slice(3)).toEqual(["Буду смотреть", "Любимое", "folder_x", "+"]);
    expect(h.file("my_folders.json").map((f) => f.title)).toEqual(["Буду смотреть", "Любимое", "folder_x"]);
  });

  it("opens on the tab the page props name", async () => {
    h.set_routes(routes());
    const page = open_library({ tab: "downloads" });
    await settle();
    expect(page.$(".page_tab.active").textContent).toBe("Скачаное");
  });

  it("a right click opens a folder's edit tab and does nothing elsewhere", async () => {
    h.set_routes(routes({ [`GET folders/folder_x/items?page=0`]: ok({ items: [], count: 0 }) }));
    const page = open_library();
    await settle();
    expect(await right_click(tab(page, "Недавно смотрели"))).toBe(true);
    expect(await right_click(tab(page, "+"))).toBe(true);
    expect(page.$(".page_tab.active").textContent).toBe("Недавно смотрели");
    await right_click(tab(page, "folder_x"));
    expect(page.$(".page_tab.active")).toBeNull();
    expect(page.$(".library-tab-heading").textContent).toBe("folder_x (редактирование)");
    await click(tab(page, "folder_x"));
    await settle();
    expect(h.sent()).toContain("GET folders/folder_x/items?page=0");
  });
});

describe("library lists", () => {
  it("recently watched: cache first, then the reply of the first 15 ids, written back", async () => {
    h.user_file("saves_recently.json", JSON.stringify([anime(9)]));
    const ids = Array.from({ length: 20 }, (_, i) => i + 1);
    let release;
    const held = new Promise((resolve) => (release = resolve));
    h.set_routes(
      routes({
        "GET episodes/saves/recently": () => held.then(() => ok(ids)),
        [`GET anime/ids?ids=${ids.slice(0, 15).join(",")}`]: ok([anime(2), anime(1)]),
      }),
    );
    const page = open_library();
    await settle();
    expect(card_ids(page)).toEqual([9]);
    expect(page.$(".search_loader")).not.toBeNull();
    release();
    await settle();
    expect(card_ids(page)).toEqual([2, 1]);
    expect(page.$(".search_loader")).toBeNull();
    expect(h.file("saves_recently.json").map((a) => a.id)).toEqual([2, 1]);
  });

  it("recently watched: a failure clears the indicator and keeps the cached list", async () => {
    h.user_file("saves_recently.json", JSON.stringify([anime(9)]));
    h.set_routes(routes({ "GET episodes/saves/recently": { status: 403, data: {} } }));
    const page = open_library();
    await settle();
    expect(card_ids(page)).toEqual([9]);
    expect(page.$(".search_loader")).toBeNull();
  });

  const save = (ID, anime_id, number, time, duration) => ({
    ID,
    anime_id,
    episode: { anime_id, number },
    time,
    duration,
    translation: "AniDUB",
  });

  it("history: progress, times, posters, and the player at the saved moment", async () => {
    h.set_routes(
      routes({
        "GET episodes/saves/history": ok([save(1, 5114, 3, 600, 1200), save(2, 777, 1, 30, 0)]),
        "GET anime/ids?ids=5114,777": ok([anime(5114)]),
      }),
    );
    const page = open_library();
    await click(tab(page, "История"));
    await settle();
    expect(page.$(".library-tab-heading").textContent).toBe("История просмотра");
    const [first, second] = page.$$(".history_el");
    expect(first.querySelector(".history_el_b").style.width).toBe("50%");
    expect(first.querySelector(".history_el_times").textContent).toBe("10:00/20:00");
    expect(first.querySelector(".history_el_anime_title").textContent).toBe("Аниме 5114");
    expect(first.querySelector(".history_el_anime_desc").textContent).toBe("3 эпизод, AniDUB");
    expect(first.querySelector(".history_el_poster").style.backgroundImage).toContain("5114.png");
    expect(second.querySelector(".history_el_anime_title").textContent).toBe("");
    expect(second.querySelector(".history_el_b").style.width).toBe("0%");
    expect(h.file("saves_history.json").history).toHaveLength(2);
    await click(second);
    const state = page.store.getState().common.common;
    expect(state.currentAnime).toBeUndefined();
    expect(state.pageProps).toEqual({ id: 777, watch_save: { animeId: 777, episode: 1, time: 30 } });
    expect(state.currentPageLoading).toEqual({ page: "player" });
  });

  it("history: an empty reply keeps the file's previous content", async () => {
    const previous = { history: [save(1, 5114, 3, 600, 1200)], animes: [anime(5114)] };
    h.user_file("saves_history.json", JSON.stringify(previous));
    h.set_routes(routes({ "GET episodes/saves/history": ok([]), "GET anime/ids?ids=": ok([]) }));
    const page = open_library({ tab: "history" });
    await settle();
    expect(page.$$(".history_el")).toHaveLength(0);
    expect(h.file("saves_history.json")).toEqual(previous);
  });

  it("a folder of 25 items in pages of 10 offers more until the third page", async () => {
    const title = "Буду смотреть";
    const page_of = (p, n) => ok({ items: Array.from({ length: n }, (_, i) => ({ anime: anime(p * 10 + i + 1) })), count: 25 });
    h.set_routes(
      routes({
        [`GET folders/${enc(title)}/items?page=0`]: page_of(0, 10),
        [`GET folders/${enc(title)}/items?page=1`]: page_of(1, 10),
        [`GET folders/${enc(title)}/items?page=2`]: page_of(2, 5),
      }),
    );
    const page = open_library({ tab: `folder_${title}` });
    await settle();
    expect(card_ids(page)).toHaveLength(10);
    await click(page.$(".load_more_button"));
    await settle();
    expect(card_ids(page)).toHaveLength(20);
    await click(page.$(".load_more_button"));
    await settle();
    expect(card_ids(page)).toHaveLength(25);
    expect(page.$(".load_more_button")).toBeNull();
    expect(card_ids(page)[24]).toBe(25);
  });

  it("a folder tab's heading shows the spinner while its first page loads", async () => {
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const first_page = () => held.then(() => ok({ items: [{ anime: anime(1) }], count: 1 }));
    h.set_routes(routes({ [`GET folders/${enc("Любимое")}/items?page=0`]: first_page }));
    const page = open_library({ tab: "folder_Любимое" });
    await settle();
    expect(page.$(".library-tab-heading .search_loader .loader").style.width).toBe("28px");
    release();
    await settle();
    expect(card_ids(page)).toEqual([1]);
    expect(page.$(".library-tab-heading .search_loader")).toBeNull();
  });

  it("switching folders while the first is loading shows only the second folder's items", async () => {
    let release;
    const held = new Promise((resolve) => (release = resolve));
    h.set_routes(
      routes({
        [`GET folders/${enc("Любимое")}/items?page=0`]: () =>
          held.then(() => ok({ items: [{ anime: anime(1) }], count: 1 })),
        [`GET folders/folder_x/items?page=0`]: ok({ items: [{ anime: anime(2) }], count: 1 }),
      }),
    );
    const page = open_library();
    await settle();
    await click(tab(page, "Любимое"));
    await click(tab(page, "folder_x"));
    await settle();
    release();
    await settle();
    expect(card_ids(page)).toEqual([2]);
    expect(page.$(".library-tab-heading").textContent).toBe("folder_x");
  });
});

describe("folder operations", () => {
  it("renames, empties and deletes with an alert each, leaving the tabs as they were", async () => {
    const base = `folders/${enc("Мои аниме?")}`;
    h.set_routes(
      routes({
        "GET folders/my": ok([{ title: "Мои аниме?", createdDate: "2024-01-01T00:00:00Z" }]),
        [`PUT ${base}/${enc("Новое имя")}`]: ok(null),
        [`DELETE ${base}?truncate=true`]: { status: 404, data: {} },
        [`DELETE ${base}?truncate=false`]: ok(null),
      }),
    );
    const page = open_library({ tab: "edit_folder_Мои аниме?" });
    await settle();
    await type_into(page.$(".settings-value-input"), "Новое имя");
    const button = (text) => page.$$("button").find((b) => b.textContent === text);
    await click(button("Применить"));
    await settle();
    await click(button("Очистить папку"));
    await settle();
    await click(button("Удалить папку"));
    await settle();
    expect(window.alert.mock.calls.map((c) => c[0])).toEqual(["Успех!", "Ошибка!", "Успех!"]);
    expect(tab(page, "Мои аниме?")).toBeDefined();
    expect(page.$(".library-tab-heading").textContent).toBe("Мои аниме? (редактирование)");
  });

  it("a new folder reloads the library; a refused one alerts", async () => {
    h.set_routes(routes({ [`GET folders/${enc("На вечер")}`]: { status: 201, data: { title: "На вечер" } } }));
    const page = open_library();
    await settle();
    await click(tab(page, "+"));
    expect(page.$(".library-tab-heading").textContent).toBe("Новая папка");
    await type_into(page.$(".settings-value-input"), "На вечер");
    await click(page.$$("button").find((b) => b.textContent === "Создать"));
    await settle();
    expect(page.store.getState().common.common.currentPageLoading).toEqual({ page: "my" });
    await type_into(page.$(".settings-value-input"), "");
    await click(page.$$("button").find((b) => b.textContent === "Создать"));
    await settle();
    expect(window.alert).toHaveBeenCalledWith("Ошибка!");
  });
});
