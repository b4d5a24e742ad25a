// Reads the media calls that the freeze benchmark's probe logged in a follower's console (lines
// "media-probe {…}") and sorts them by the element's state at the call, so that the state of the
// last call before each freeze can be set beside the same calls in steps that went on.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { made_by_engine } from "../tests/e2e/lib/media_probe.mjs";

// The probe's records in the order logged, each with who made the call: the benchmark itself, the
// engine (a frame in its chunk), the stalled-seek watchdog (its console line comes right before),
// or the page.
export function media_calls(output) {
  const calls = [];
  let watchdog = false;
  for (const line of output.split("\n")) {
    if (line.includes("Seek stalled, seeking again:")) {
      watchdog = true;
      continue;
    }
    const at = line.indexOf("media-probe ");
    if (at < 0) continue;
    let record;
    try {
      record = JSON.parse(line.slice(at + "media-probe ".length));
    } catch {
      continue;
    }
    if (!record.what.startsWith("event ")) {
      record.caller = record.bench ? "bench" : made_by_engine(record) ? "engine" : watchdog && record.what === "seek" ? "watchdog" : "page";
      watchdog = false;
    }
    calls.push(record);
  }
  return calls;
}

// The element's state at a call, as one key: seeking or not, its readyState, paused or not, and
// which of canplay and playing have fired since the source loaded.
export const call_state = (c) =>
  `${c.what}${c.seeking ? " while seeking" : ""}, rs ${c.rs}, ${c.paused ? "paused" : "not paused"}, ` +
  `${c.playing ? "played" : c.canplay ? "canplay, not played" : "before canplay"}`;

// Counts of calls by state (and caller), for a console's text.
export function tally(output, counts = {}) {
  for (const c of media_calls(output)) {
    if (c.what.startsWith("event ")) continue;
    const key = `${call_state(c)} [${c.caller}]`;
    counts[key] = (counts[key] ?? 0) + 1;
  }
  return counts;
}

// For a benchmark's output folder, per role (follower, owner): the calls of every session's
// console, and the last call in each console saved at a freeze.
export function folder_table(dir) {
  const all = {};
  const last = {};
  for (const name of readdirSync(dir).sort()) {
    if (!name.endsWith("-console.txt")) continue;
    const text = readFileSync(join(dir, name), "utf8");
    const role = name.includes("owner") ? "owner" : "follower";
    if (/-s\d+-(follower|owner)-console\.txt$/.test(name)) tally(text, (all[role] ??= {}));
    else {
      const calls = media_calls(text).filter((c) => !c.what.startsWith("event "));
      const c = calls.at(-1);
      const table = (last[role] ??= {});
      if (c) table[`${call_state(c)} [${c.caller}]`] = (table[`${call_state(c)} [${c.caller}]`] ?? 0) + 1;
    }
  }
  return { all, last };
}

export function print_folder_table(dir) {
  const { all, last } = folder_table(dir);
  for (const role of ["follower", "owner"]) {
    const made = all[role] ?? {};
    const froze = last[role] ?? {};
    console.log(`media calls of the ${role}, by the element's state at the call [caller]: made / last before a freeze`);
    for (const key of Object.keys({ ...made, ...froze }).sort()) {
      console.log(`  ${String(made[key] ?? 0).padStart(6)} / ${String(froze[key] ?? 0).padStart(3)}  ${key}`);
    }
  }
}
