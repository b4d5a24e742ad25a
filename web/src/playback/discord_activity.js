import { update_discord_activity } from "../bridge/discord.js";

export function discord_details(anime) {
  const title = String(anime?.titles?.russian ?? "").slice(0, 32);
  return `Смотрит ${title}${anime?.uhd ? " в 4К" : ""}`;
}

// The Discord activity while an episode plays: the anime, then the episode and translation.
export function announce_watching(anime, episode, translation) {
  update_discord_activity(discord_details(anime), `${episode.number} серия (${translation.title})`);
}
