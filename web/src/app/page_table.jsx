import { LoadingPage } from "../components/LoadingPage.jsx";

// Page value → component. Pages that are not built yet show a placeholder; each page's folder
// under pages/ replaces its line here.
import { HomePage } from "../pages/home/HomePage.jsx";
import { LibraryPage } from "../pages/library/LibraryPage.jsx";
import { SearchPage } from "../pages/search/SearchPage.jsx";
import { AnimePage } from "../pages/anime/AnimePage.jsx";
import { PlayerPage } from "../player/PlayerPage.jsx";
import { ExternalPlayerPage } from "../pages/player-kodik/ExternalPlayerPage.jsx";
import { FriendsPage } from "../pages/friends/FriendsPage.jsx";
import { ProfilePage } from "../pages/profile/ProfilePage.jsx";
import { SnakeGame } from "../pages/snake/SnakeGame.jsx";
import { SettingsPage } from "../pages/settings/SettingsPage.jsx";
import { WatchTogetherPage } from "../watch_together/WatchTogetherPage.jsx";
import { WatchTogetherEnterPage } from "../watch_together/WatchTogetherEnterPage.jsx";

// `events` marks the pages that are given the events socket's slot.
export const page_table = {
  loading: { component: LoadingPage },
  index: { component: HomePage },
  my: { component: LibraryPage },
  search: { component: SearchPage },
  anime: { component: AnimePage },
  player: { component: PlayerPage, events: true },
  "player-kodik": { component: ExternalPlayerPage },
  friends: { component: FriendsPage },
  profile: { component: ProfilePage },
  settings: { component: SettingsPage },
  "watch-together": { component: WatchTogetherPage, events: true },
  "watch-together-enter": { component: WatchTogetherEnterPage },
  snake: { component: SnakeGame },
};

// Pages drawn in the chosen theme; every other page is always dark.
export const THEMED_PAGES = new Set(["loading", "index", "settings", "my", "search", "profile", "friends"]);

export const root_theme_class = (theme, page) =>
  THEMED_PAGES.has(page) ? `theme-${theme}` : "theme-dark";
