import { load_json } from "../bridge/json_files.js";

// What the player needs of the downloads: the task title (a download of the same episode,
// translation and quality is cancelled when it starts playing) and the finished downloads, for
// the done marks of the episode and translation lists.

const title_head = (anime) => String(anime?.titles?.russian ?? "").slice(0, 16);

export function download_title(anime, episode, translation, quality) {
  return `${title_head(anime)} ${episode?.number} эп. в ${translation} (${quality}p)`;
}

export async function load_downloaded_episodes() {
  const records = await load_json("downloaded_episodes.json").catch(() => []);
  return Array.isArray(records) ? records : [];
}
