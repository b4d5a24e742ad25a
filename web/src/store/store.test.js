import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { create_store } from "./create_store.js";
import {
  addHomeBlock,
  selectCurrentHistoryId,
  selectCurrentPage,
  selectCurrentPageLoading,
  selectHomePageLists,
  selectPageProps,
  selectPagesHistory,
  setPage,
  setPage2,
  setPageProps,
  setTheme,
} from "./common_slice.js";
import {
  addDownloadTask,
  cancelTask,
  removeTask,
  selectDownloadTasks,
  selectTasksToCancel,
  updateTaskStat,
} from "./videos_slice.js";
import { go_back, go_forward, go_home, open_page } from "./navigation.js";

// Completes a navigation the way LoadingPage does, one simulated second after the last.
function navigate(store, page, props) {
  vi.advanceTimersByTime(1000);
  store.dispatch(open_page(page, props));
  store.dispatch(setPage2(selectCurrentPageLoading(store.getState())));
}

function walk(store, thunk) {
  vi.advanceTimersByTime(1000);
  store.dispatch(thunk);
  if (selectCurrentPage(store.getState()) === "loading") {
    store.dispatch(setPage2(selectCurrentPageLoading(store.getState())));
  }
}

const pages = (store) => selectPagesHistory(store.getState()).map((e) => e.page);

describe("store shape", () => {
  it("nests each slice's record under its own name and types actions slice/reducer", () => {
    const state = create_store().getState();
    expect(state.common.common.currentPage).toBe("index");
    expect(state.common.common.currentPageLoading).toEqual({ page: "index" });
    expect("currentHistoryId" in state.common.common).toBe(false);
    expect(state.videos.videos).toEqual({ downloadTasks: [], tasksToCancel: [] });
    expect(setPage2({ page: "my" }).type).toBe("common/setPage2");
    expect(updateTaskStat({}).type).toBe("videos/updateTaskStat");
  });

  it("never changes an earlier state in place", () => {
    const store = create_store();
    const before = store.getState();
    store.dispatch(setTheme("light"));
    store.dispatch(setPage({ page: "search" }));
    expect(before.common.common.theme).toBe("");
    expect(before.common.common.currentPage).toBe("index");
  });
});

describe("navigation and history", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2024-05-01T10:00:00Z"));
  });
  afterEach(() => vi.useRealTimers());

  it("setPage only shows the loading step", () => {
    const store = create_store();
    store.dispatch(setPageProps({ id: 5 }));
    store.dispatch(setPage({ page: "anime" }));
    const common = store.getState().common.common;
    expect(common.currentPage).toBe("loading");
    expect(common.currentPageLoading).toEqual({ page: "anime" });
    expect(common.pagesHistory).toEqual([]);
  });

  it("keeps at most 15 entries, newest last, current id on the newest", () => {
    const store = create_store();
    for (let i = 0; i < 16; i += 1) navigate(store, "anime", { id: i });
    const history = selectPagesHistory(store.getState());
    expect(history).toHaveLength(15);
    expect(history[0].props).toEqual({ id: 1 });
    expect(history[14].props).toEqual({ id: 15 });
    expect(selectCurrentHistoryId(store.getState())).toBe(history[14].id);
    expect(history[14].id).toBe(Date.now());
  });

  it("asking for the page shown appends another entry", () => {
    const store = create_store();
    navigate(store, "search");
    navigate(store, "search");
    expect(pages(store)).toEqual(["search", "search"]);
  });

  it("Back restores the earlier entry's props; a new navigation appends after the newest", () => {
    const store = create_store();
    navigate(store, "anime", { id: 1 });
    navigate(store, "profile", { username: "b" });
    navigate(store, "anime", { id: 3 });
    walk(store, go_back());
    expect(selectCurrentPage(store.getState())).toBe("profile");
    expect(selectPageProps(store.getState())).toEqual({ username: "b" });
    expect(pages(store)).toEqual(["anime", "profile", "anime"]);

    navigate(store, "search");
    expect(pages(store)).toEqual(["anime", "profile", "anime", "search"]);
    walk(store, go_back());
    expect(selectCurrentPage(store.getState())).toBe("anime");
    expect(selectPageProps(store.getState())).toEqual({ id: 3 });
  });

  it("Forward moves after Back and does nothing on the newest entry", () => {
    const store = create_store();
    navigate(store, "anime", { id: 1 });
    navigate(store, "my");
    walk(store, go_back());
    walk(store, go_forward());
    expect(selectCurrentPage(store.getState())).toBe("my");
    const before = store.getState();
    store.dispatch(go_forward());
    expect(store.getState()).toBe(before);
  });

  it.each([
    ["empty history", []],
    ["oldest entry", ["search"]],
  ])("Back on %s goes home with undefined props and appends", (_, earlier) => {
    const store = create_store();
    for (const page of earlier) navigate(store, page);
    walk(store, go_back());
    expect(selectCurrentPage(store.getState())).toBe("index");
    expect(selectPageProps(store.getState())).toBeUndefined();
    expect(pages(store)).toEqual([...earlier, "index"]);
  });

  it("Forward with an empty history does nothing", () => {
    const store = create_store();
    const before = store.getState();
    store.dispatch(go_forward());
    expect(store.getState()).toBe(before);
  });

  it("setPage2 with a hisId leaves the history untouched", () => {
    const store = create_store();
    navigate(store, "search");
    const history = selectPagesHistory(store.getState());
    store.dispatch(setPage2({ page: "friends", hisId: 42 }));
    expect(selectPagesHistory(store.getState())).toBe(history);
    expect(selectCurrentHistoryId(store.getState())).toBe(42);
    expect(selectCurrentPage(store.getState())).toBe("friends");
  });

  it("Home asks for the index page, then clears the props", () => {
    const store = create_store();
    store.dispatch(setPageProps({ id: 1 }));
    const seen = [];
    store.subscribe(() => seen.push(store.getState().common.common.currentPage));
    store.dispatch(go_home());
    expect(seen).toEqual(["loading", "loading"]);
    expect(selectCurrentPageLoading(store.getState())).toEqual({ page: "index" });
    expect(selectPageProps(store.getState())).toBeUndefined();
  });
});

describe("home blocks", () => {
  it("a block with a known title replaces it and moves to the end", () => {
    const store = create_store();
    store.dispatch(addHomeBlock({ title: "A", animes: [1] }));
    store.dispatch(addHomeBlock({ title: "B", animes: [2] }));
    store.dispatch(addHomeBlock({ title: "A", animes: [3] }));
    expect(selectHomePageLists(store.getState())).toEqual([
      { title: "B", animes: [2] },
      { title: "A", animes: [3] },
    ]);
  });
});

describe("download queue", () => {
  const task = (title, extra = {}) => ({ title, src: "s", ...extra });

  it("ignores a second task with a queued title, even with other fields", () => {
    const store = create_store();
    store.dispatch(addDownloadTask(task("Ep 1")));
    store.dispatch(addDownloadTask(task("Ep 1", { src: "other" })));
    expect(selectDownloadTasks(store.getState())).toEqual([task("Ep 1")]);
  });

  it("marks done only when done equals a positive total, and never unmarks", () => {
    const store = create_store();
    store.dispatch(addDownloadTask(task("Ep 1")));
    const done = () => selectDownloadTasks(store.getState())[0].done;
    store.dispatch(updateTaskStat({ title: "Ep 1", done: 0, all: 0 }));
    expect(done()).toBeUndefined();
    store.dispatch(updateTaskStat({ title: "Ep 1", done: 7, all: 7 }));
    expect(done()).toBe(true);
    store.dispatch(updateTaskStat({ title: "Ep 1", done: 3, all: 7 }));
    expect(done()).toBe(true);
    expect(selectDownloadTasks(store.getState())[0]).toMatchObject({ fragsDone: 3, fragsAll: 7 });
  });

  it("an update for an unknown title changes nothing", () => {
    const store = create_store();
    store.dispatch(addDownloadTask(task("Ep 1")));
    const before = store.getState();
    store.dispatch(updateTaskStat({ title: "Ep 2", done: 1, all: 1 }));
    expect(store.getState()).toBe(before);
  });

  it("cancel requests are not de-duplicated; removeTask drops every task of the title", () => {
    const store = create_store();
    store.dispatch(cancelTask({ title: "Ep 1", src: "" }));
    store.dispatch(cancelTask({ title: "Ep 1", src: "" }));
    expect(selectTasksToCancel(store.getState())).toHaveLength(2);
    store.dispatch(addDownloadTask(task("Ep 1")));
    store.dispatch(addDownloadTask(task("Ep 2")));
    store.dispatch(removeTask({ title: "Ep 1" }));
    expect(selectDownloadTasks(store.getState()).map((t) => t.title)).toEqual(["Ep 2"]);
  });
});
