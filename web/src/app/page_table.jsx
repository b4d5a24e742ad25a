import { LoadingPage } from "../components/LoadingPage.jsx";

// Page value → component; each page lives in its feature's folder.
import { HomePage } from "../home/HomePage.jsx";
import { LibraryPage } from "../library/LibraryPage.jsx";
import { SearchPage } from "../search/SearchPage.jsx";
import { AnimePage } from "../anime/AnimePage.jsx";
import { PlayerPage } from "../player/PlayerPage.jsx";
import { ExternalPlayerPage } from "../external_player/ExternalPlayerPage.jsx";
import { FriendsPage } from "../friends/FriendsPage.jsx";
import { ProfilePage } from "../profile/ProfilePage.jsx";
import { SnakeGame } from "../snake/SnakeGame.jsx";
import { SettingsPage } from "../settings/SettingsPage.jsx";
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
