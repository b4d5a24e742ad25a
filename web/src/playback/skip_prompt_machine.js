import { find_skip_segment } from "./skips.js";

// The skip prompt's rules without timers or rendering, so every step can be checked on its own.
// The component feeds it time changes and 10 ms ticks and carries out what it returns.

export const AUTO_ACTION_MS = 5000;
export const AUTO_TICK_MS = 10;
const SKIP_LEAD_SECONDS = 2;
const ACTIONS = new Set(["skip", "no_skip"]);

export function parse_last_actions(text) {
  return String(text ?? "")
    .split(",")
    .filter((item) => item !== "");
}

// The stored list, newest first, at most three items.
export const stored_actions = (action, last) => [action, ...last.slice(0, 2)].join(",");

const same_segment = (a, b) => !!a && !!b && a.id === b.id;

export function create_skip_prompt(last_actions_text) {
  const last = parse_last_actions(last_actions_text);
  const auto = last.length >= 2 && last[0] === last[1] && ACTIONS.has(last[0]) ? last[0] : null;
  return {
    last,
    auto_action: auto,
    shown: null,
    current: null,
    dismissed: new Set(),
    offered: [],
    countdown: 0,
    counting: false,
  };
}

// A new time from the player. Returns nothing: the prompt's own state changes.
export function on_prompt_time(prompt, time, segments) {
  if (typeof time !== "number" || !time || !Array.isArray(segments) || segments.length === 0) {
    return;
  }
  const found = find_skip_segment(time, segments, SKIP_LEAD_SECONDS);
  if (!found || prompt.dismissed.has(found.id)) {
    prompt.shown = null;
    return;
  }
  if (same_segment(found, prompt.current) || prompt.offered.includes(found.id)) return;
  prompt.shown = found;
  prompt.current = found;
  prompt.offered.push(found.id);
  if (prompt.auto_action) {
    prompt.countdown = AUTO_ACTION_MS;
    prompt.counting = true;
  }
}

// One 10 ms tick of the automatic action. `playback` holds the live paused and buffering flags,
// time and duration. Returns the automatic choice when its time has come, else null.
export function on_prompt_tick(prompt, playback) {
  if (!prompt.counting) return null;
  const { paused, buffering, time, duration } = playback;
  if (paused || buffering || !time || !duration || !prompt.current) return null;
  prompt.countdown -= AUTO_TICK_MS;
  if (prompt.countdown > 0) return null;
  const choice = { action: prompt.auto_action, segment: prompt.current };
  prompt.current = null;
  prompt.counting = false;
  prompt.countdown = 0;
  return choice;
}

// The user's choice, or the automatic one: what to seek to (null for none) and what to store as
// "skip_module_last_actions" (null when the segment has no id and the choice is ignored).
export function choose_in_prompt(prompt, action, segment, { by_user = true } = {}) {
  if (by_user) {
    prompt.counting = false;
    prompt.countdown = 0;
  }
  if (!segment || segment.id === undefined || segment.id === null) return { seek: null, store: null };
  if (action === "skip") {
    return { seek: segment.to ?? 0, store: stored_actions("skip", prompt.last) };
  }
  prompt.dismissed.add(segment.id);
  return { seek: null, store: stored_actions("no_skip", prompt.last) };
}
