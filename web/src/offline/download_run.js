import { fetch_playlist } from "../api/endpoints.js";
import { removeTask, updateTaskStat } from "../store/videos_slice.js";
import { add_downloaded_episode } from "./downloaded_episodes.js";
import { save_download_tasks } from "./download_tasks_file.js";
import { add_fragment_record } from "./fragment_records.js";
import { download_file, download_file_until_ok, get_data_dir, join_path } from "./native_files.js";
import { segment_urls, without_query } from "./playlist_lines.js";
import { server_key } from "./server_key.js";
import { sha256_hex } from "./sha256_hex.js";

export const FRAGS_FOLDER = "frags";
export const SEGMENT_PAUSE_MS = 3000;
export const THROTTLE_WAIT_MS = 10000;
export const THROTTLE_MIB = 120;
export const THROTTLE_MIB_WHILE_WATCHING = 50;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One run of a task, from the playlist to the completion record. `context` is what the manager
// shares between its runs:
//   dispatch       the store's dispatch
//   views          { tasksToCancel(), currentPage() }: the latest store values, read per segment
//   meter          { mib }: the minute counter, shared by all runs
//   started        Map title -> task of the runs under way; this run leaves it at its end
//   on_failed      (task, reason) when a run ends as failed
// Resolves with "completed", "failed" or "cancelled"; never rejects.
export async function run_download_task(task, context) {
  let outcome;
  try {
    outcome = await download_task(task, context);
  } catch (error) {
    console.log("download run error", task.title, error);
    outcome = { result: "failed", reason: "error" };
  }
  console.log("download run ended", task.title, outcome.result);
  if (outcome.result === "failed") context.on_failed?.(task, outcome.reason);
  context.started.delete(task.title);
  // Written before the removal: when the removal empties the list, the manager reloads this
  // file, which must not bring the task back.
  await save_download_tasks([...context.started.values()]);
  context.dispatch(removeTask(task));
  return outcome.result;
}

const is_cancelled = (task, views) => views.tasksToCancel().some((t) => t?.title === task.title);

async function fetch_playlist_text(src) {
  try {
    const reply = await fetch_playlist(src);
    return typeof reply.data === "string" ? reply.data : "";
  } catch (error) {
    console.log("playlist fetch failed", without_query(src), error?.message ?? error);
    return "";
  }
}

async function download_task(task, context) {
  console.log("download run started", task.title);
  const text = await fetch_playlist_text(task.src);
  if (!text) return { result: "failed", reason: "playlist" };
  console.log("playlist arrived", task.title);
  const urls = segment_urls(text);
  if (!(await store_playlist(task))) return { result: "failed", reason: "playlist" };
  const segments = await download_segments(urls, task, context);
  if (segments.result !== "stored") return segments;
  const { anime_id, episode, translation, quality, title } = task;
  await add_downloaded_episode({ anime_id, episode, translation, quality, title });
  return { result: "completed" };
}

async function store_playlist(task) {
  const data_dir = await get_data_dir();
  const name = `${await sha256_hex(task.src)}.m3u8`;
  const size = await download_file(task.src, FRAGS_FOLDER, name);
  if (!(size > 0)) return false;
  const local = await join_path(data_dir, FRAGS_FOLDER, name);
  await add_fragment_record(server_key(task.src), local, task.title);
  return true;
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
