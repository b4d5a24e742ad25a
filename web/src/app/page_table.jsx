import React from "react";
import { LoadingPage } from "../components/LoadingPage.jsx";
import { chunk_loader } from "../util/chunk_loader.js";

// The pages live in their features' folders and come as one chunk (pages.js): the sign-in page,
// which shows first, paints without fetching or running them. The chunk is loaded once the first
// screen is up (preload_pages), or by the first page shown before that.
const pages_chunk = chunk_loader(() => import("./pages.js"));

export const preload_pages = pages_chunk.load;

// A page of the chunk. Once the chunk is in, the lazy component resolves at its first render
// (a thenable that answers at once), so a page shown after the preload never suspends.
function chunk_page(name) {
  return React.lazy(() => {
    const pages = pages_chunk.loaded();
    return pages
      ? { then: (resolve) => resolve({ default: pages[name] }) }
      : preload_pages().then((module) => ({ default: module[name] }));
  });
}

// `events` marks the pages that are given the events socket's slot.
export const page_table = {
  loading: { component: LoadingPage },
  index: { component: chunk_page("HomePage") },
  my: { component: chunk_page("LibraryPage") },
  search: { component: chunk_page("SearchPage") },
  anime: { component: chunk_page("AnimePage") },
  player: { component: chunk_page("PlayerPage"), events: true },
  "player-kodik": { component: chunk_page("ExternalPlayerPage") },
  friends: { component: chunk_page("FriendsPage") },
  profile: { component: chunk_page("ProfilePage") },
  settings: { component: chunk_page("SettingsPage") },
  "watch-together": { component: chunk_page("WatchTogetherPage"), events: true },
  "watch-together-enter": { component: chunk_page("WatchTogetherEnterPage") },
  snake: { component: chunk_page("SnakeGame") },
};

// Pages drawn in the chosen theme; every other page is always dark.
export const THEMED_PAGES = new Set(["loading", "index", "settings", "my", "search", "profile", "friends"]);

export const root_theme_class = (theme, page) =>
  THEMED_PAGES.has(page) ? `theme-${theme}` : "theme-dark";
