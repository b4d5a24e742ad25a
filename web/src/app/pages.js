// Every page but the loading step, as one chunk of the build that the first screen does not wait
// for (page_table.jsx loads it).
export { HomePage } from "../home/HomePage.jsx";
export { LibraryPage } from "../library/LibraryPage.jsx";
export { SearchPage } from "../search/SearchPage.jsx";
export { AnimePage } from "../anime/AnimePage.jsx";
export { PlayerPage } from "../player/PlayerPage.jsx";
export { ExternalPlayerPage } from "../external_player/ExternalPlayerPage.jsx";
export { FriendsPage } from "../friends/FriendsPage.jsx";
export { ProfilePage } from "../profile/ProfilePage.jsx";
export { SnakeGame } from "../snake/SnakeGame.jsx";
export { SettingsPage } from "../settings/SettingsPage.jsx";
export { WatchTogetherPage } from "../watch_together/WatchTogetherPage.jsx";
export { WatchTogetherEnterPage } from "../watch_together/WatchTogetherEnterPage.jsx";
