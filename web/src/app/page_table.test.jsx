// @vitest-environment jsdom
import React, { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { create_store } from "../store/create_store.js";
import { page_root } from "../test_support/render_page.jsx";

// The pages' chunk stands in as pages that name themselves; what is tested is how the table gets
// them: whether a page shown before and after the chunk is in waits for it.
vi.mock("./pages.js", () => {
  const named = (name) => () => <div className="page-shown" data-name={name} />;
  return Object.fromEntries(
    ["HomePage", "LibraryPage", "SearchPage", "AnimePage", "PlayerPage", "ExternalPlayerPage", "FriendsPage",
      "ProfilePage", "SnakeGame", "SettingsPage", "WatchTogetherPage", "WatchTogetherEnterPage"].map((name) => [name, named(name)]),
  );
});

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let page;
afterEach(() => {
  page?.unmount();
  page = null;
  vi.resetModules();
});

function show(table, value) {
  const Page = table[value].component;
  page = page_root();
  page.render_now(create_store(), (
    <React.Suspense fallback={<div className="waiting" />}>
      <Page />
    </React.Suspense>
  ));
  const shown = page.container.querySelector(".page-shown");
  return { waiting: page.container.querySelector(".waiting") !== null, name: shown?.dataset.name };
}

describe("the page table's chunk", () => {
  it("a page shown once the chunk is in renders at once, without waiting", async () => {
    const { page_table, preload_pages } = await import("./page_table.jsx");
    await preload_pages();
    expect(show(page_table, "index")).toEqual({ waiting: false, name: "HomePage" });
  });

  it("a page shown before loads the chunk itself and replaces the wait with the page", async () => {
    const { page_table } = await import("./page_table.jsx");
    expect(show(page_table, "snake")).toEqual({ waiting: true, name: undefined });
    await act(async () => {
      await vi.dynamicImportSettled();
    });
    expect(page.container.querySelector(".waiting")).toBeNull();
    expect(page.container.querySelector(".page-shown").dataset.name).toBe("SnakeGame");
  });

  it("the loading step is no part of the chunk", async () => {
    const { page_table } = await import("./page_table.jsx");
    const { LoadingPage } = await import("../components/LoadingPage.jsx");
    expect(page_table.loading.component).toBe(LoadingPage);
  });
});
