import { format_clock } from "../catalogue/formatting.js";

// A report at most this old shows what the user is watching; an older one only "онлайн".
export const WATCHING_FRESH_SECONDS = 30;

// `updated_at` as seconds: a number or a decimal text; null for anything else.
function report_time(value) {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value !== "string" || value.trim() === "") return null;
  const seconds = Number(value);
  return Number.isFinite(seconds) ? seconds : null;
}

// The newest report of the user (of anyone without a name): greatest `updated_at` as a number,
// the later entry on a tie. An unreadable time counts as old, so it never claims "смотрит" and
// never wins over a readable one.
export function presence_text(list, username, now_ms = Date.now()) {
  const entries = (Array.isArray(list) ? list : []).filter(
    (entry) => entry && (username === undefined || entry.username === username),
  );
  let latest = null;
  let latest_time = null;
  for (const entry of entries) {
    const time = report_time(entry.updated_at);
    const newer = latest === null || latest_time === null || (time !== null && time >= latest_time);
    if (newer) {
      latest = entry;
      latest_time = time;
    }
  }
  if (latest === null) return "";
  if (latest_time === null || !(now_ms / 1000 - latest_time <= WATCHING_FRESH_SECONDS)) return "онлайн";
  const clock = format_clock(Number(latest.time ?? 0));
  return `смотрит ${latest.anime_title}, ${latest.episode} серия, ${latest.translation}, ${clock}`;
}
