// What the player needs of the downloads: the task title (a download of the same episode,
// translation and quality is cancelled when it starts playing) and the finished downloads, for
// the done marks of the episode and translation lists.
export { download_title } from "../downloads/download_title.js";
export { load_downloaded_episodes } from "../downloads/downloaded_episodes.js";
