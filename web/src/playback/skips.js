import { format_clock } from "./clock.js";

// Skip segments: which one a moment falls in, and which of the server's segments are shown.

export function in_interval(time, pair) {
  if (!Array.isArray(pair) || pair.length !== 2) return false;
  return pair[0] <= time && time <= pair[1];
}

// The first segment, in list order, from `lead` seconds before its start to its end.
export function find_skip_segment(time, segments, lead = 0) {
  if (!Array.isArray(segments)) return undefined;
  return segments.find((s) => in_interval(time, [s.from - lead, s.to]));
}

export function format_clock_with_moment(time, segments) {
  const clock = format_clock(time);
  const segment = find_skip_segment(time, segments, 0);
  return segment ? `${clock} (${segment.momentType})` : clock;
}

// The segments the players show for one translation, by the "skips_category" setting: "none",
// "verified" (also for a value of one character or less) or anything else for all of them.
export function choose_skips(segments, translation_title, category) {
  if (!Array.isArray(segments)) return [];
  const own = segments.filter((s) => s?.translation === translation_title);
  const kind = typeof category === "string" && category.length > 1 ? category : "verified";
  if (kind === "none") return [];
  if (kind === "verified") return own.filter((s) => s.moderated);
  return own;
}
