import { format_clock } from "../../catalogue/formatting.js";

// A report at most this old shows what the user is watching; an older one only "онлайн".
export const WATCHING_FRESH_SECONDS = 30;

// The newest report of the user (of anyone without a name): greatest `updated_at` as a number,
// the later entry on a tie. An unreadable time counts as old, so it never claims "смотрит".
export function presence_text(list, username, now_ms = Date.now()) {
  const entries = (Array.isArray(list) ? list : []).filter(
    (entry) => entry && (username === undefined || entry.username === username),
  );
  let latest = null;
  for (const entry of entries) {
    if (latest === null || !(Number(entry.updated_at) < Number(latest.updated_at))) latest = entry;
  }
  if (latest === null) return "";
  const age = now_ms / 1000 - Number(latest.updated_at);
  if (!(age <= WATCHING_FRESH_SECONDS)) return "онлайн";
  const clock = format_clock(Number(latest.time ?? 0));
  return `смотрит ${latest.anime_title}, ${latest.episode} серия, ${latest.translation}, ${clock}`;
}
