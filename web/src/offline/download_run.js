import { fetch_playlist } from "../api/endpoints.js";
import { removeTask, updateTaskStat } from "../store/videos_slice.js";
import { add_downloaded_episode } from "../downloads/downloaded_episodes.js";
import { save_download_tasks } from "./download_tasks_file.js";
import { add_fragment_record } from "../downloads/fragment_records.js";
import {
  download_file_telling,
  download_file_until_ok,
  get_data_dir,
  join_path,
  wait_unless,
} from "./native_files.js";
import { url_for_log } from "../util/urls_for_log.js";
import { segment_urls } from "./playlist_lines.js";
import { server_key } from "../downloads/server_key.js";
import { sha256_hex } from "./sha256_hex.js";

export const FRAGS_FOLDER = "frags";
export const SEGMENT_PAUSE_MS = 3000;
export const THROTTLE_WAIT_MS = 10000;
export const THROTTLE_MIB = 120;
export const THROTTLE_MIB_WHILE_WATCHING = 50;
// After a failed run, the next run of the same title waits this long, doubled for each further
// failure in a row, up to the cap: whatever brings a failing task back (the user, a tasks file
// that could not be written), its server is asked a few times a minute at most.
export const RERUN_PAUSE_MS = 15000;
export const RERUN_PAUSE_MAX_MS = 300000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One run of a task, from the playlist to the completion record. `context` is what the manager
// shares between its runs:
//   dispatch       the store's dispatch
//   views          { tasksToCancel(), currentPage() }: the latest store values, read per segment
//   meter          { mib }: the minute counter, shared by all runs
//   started        Map title -> task of the runs under way; this run leaves it at its end
//   ended          Map title -> { failures, at } of the runs ended in this session: failures is
//                  the count of failed runs in a row, at the moment of the last end
//   on_failed      (task, reason) when a run ends as failed
// Resolves with "completed", "failed" or "cancelled"; never rejects.
export async function run_download_task(task, context) {
  let outcome;
  try {
    outcome = (await wait_for_rerun(task, context)) ?? (await download_task(task, context));
  } catch (error) {
    console.log("download run error", task.title, error);
    outcome = { result: "failed", reason: "error" };
  }
  // The user is told nothing of a lost playlist; the console tells why (a full disk, a server).
  console.log("download run ended", task.title, outcome.result, ...(outcome.detail ? [outcome.detail] : []));
  if (outcome.result === "failed") context.on_failed?.(task, outcome.reason);
  note_end(context.ended, task.title, outcome);
  context.started.delete(task.title);
  // Written before the removal: when the removal empties the list, the manager reloads this
  // file, which must not bring the task back. Should the write fail (a full disk), the reload
  // leaves out what ended here (`ended`).
  await save_download_tasks([...context.started.values()]);
  context.dispatch(removeTask(task));
  return outcome.result;
}

const is_cancelled = (task, views) => views.tasksToCancel().some((t) => t?.title === task.title);

export const rerun_pause_ms = (failures) =>
  failures > 0 ? Math.min(RERUN_PAUSE_MS * 2 ** (failures - 1), RERUN_PAUSE_MAX_MS) : 0;

// Resolves with null when the run may begin, or with its outcome when the task was cancelled
// during the pause.
async function wait_for_rerun(task, { ended, views }) {
  const last = ended.get(task.title);
  const left = last ? last.at + rerun_pause_ms(last.failures) - Date.now() : 0;
  if (left <= 0) return null;
  console.log("download run waits", task.title, `${Math.ceil(left / 1000)} s`);
  if (await wait_unless(left, () => is_cancelled(task, views))) return { result: "cancelled", waited: true };
  return null;
}

// A run that got its playlist proves the task's server and disk again; a cancelled pause proves
// nothing.
function note_end(ended, title, outcome) {
  const failures = ended.get(title)?.failures ?? 0;
  const next = outcome.result === "failed" ? failures + 1 : outcome.waited ? failures : 0;
  ended.set(title, { failures: next, at: Date.now() });
}

// { text } or { error }.
async function fetch_playlist_text(src) {
  try {
    const reply = await fetch_playlist(src);
    const text = typeof reply.data === "string" ? reply.data : "";
    return text ? { text } : { error: "the playlist is empty" };
  } catch (error) {
    console.log("playlist fetch failed", url_for_log(src), error?.message ?? error);
    return { error: `the playlist could not be fetched: ${error?.message ?? error}` };
  }
}

async function download_task(task, context) {
  console.log("download run started", task.title);
  const { text, error } = await fetch_playlist_text(task.src);
  if (!text) return { result: "failed", reason: "playlist", detail: error };
  console.log("playlist arrived", task.title);
  const urls = segment_urls(text);
  const not_stored = await store_playlist(task);
  if (not_stored) return { result: "failed", reason: "playlist", detail: not_stored };
  const segments = await download_segments(urls, task, context);
  if (segments.result !== "stored") return segments;
  const { anime_id, episode, translation, quality, title } = task;
  await add_downloaded_episode({ anime_id, episode, translation, quality, title });
  return { result: "completed" };
}

// Resolves with why the playlist was not stored, or with null once it is.
async function store_playlist(task) {
  const data_dir = await get_data_dir();
  const name = `${await sha256_hex(task.src)}.m3u8`;
  const { mib, error } = await download_file_telling(task.src, FRAGS_FOLDER, name);
  if (error !== undefined) return `the playlist could not be stored: ${error}`;
  if (!(mib > 0)) return "the playlist could not be stored: its body is empty";
  const local = await join_path(data_dir, FRAGS_FOLDER, name);
  await add_fragment_record(server_key(task.src), local, task.title);
  return null;
}

async function download_segments(urls, task, { dispatch, views, meter }) {
  const data_dir = await get_data_dir();
  let total_mib = 0;
  const stored = [];
  for (const url of urls) {
    if (is_cancelled(task, views)) return { result: "cancelled", total_mib, stored };
    const watching = views.currentPage() === "player";
    if (meter.mib > THROTTLE_MIB || (watching && meter.mib > THROTTLE_MIB_WHILE_WATCHING)) {
      await sleep(THROTTLE_WAIT_MS);
    }
    const name = `${await sha256_hex(url)}.ts`;
    const size = await download_file_until_ok(url, FRAGS_FOLDER, name, {
      stop: () => is_cancelled(task, views),
    });
    if (size < 0) {
      if (is_cancelled(task, views)) return { result: "cancelled", total_mib, stored };
      return { result: "failed", reason: "segment", total_mib, stored };
    }
    total_mib += size;
    meter.mib += size;
    const local = await join_path(data_dir, FRAGS_FOLDER, name);
    stored.push(await add_fragment_record(server_key(url), local, task.title));
    dispatch(updateTaskStat({ title: task.title, done: stored.length, all: urls.length }));
    await sleep(SEGMENT_PAUSE_MS);
  }
  return { result: stored.length === urls.length ? "stored" : "failed", total_mib, stored };
}
