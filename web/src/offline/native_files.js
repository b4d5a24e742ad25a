import { invoke } from "../bridge/ipc.js";
import { url_for_log } from "../util/urls_for_log.js";

// Page-side wrappers of the native download, delete and data-folder commands.

export const RETRY_PAUSE_MS = 61000;
// A segment that keeps failing ends its run after this many tries instead of retrying forever.
export const MAX_DOWNLOAD_TRIES = 10;
const CANCEL_POLL_MS = 1000;

// { mib }: the body size in MiB; or { error }: the command's error text, logged.
export async function download_file_telling(url, relativePath, filename) {
  try {
    const size = await invoke("download_file_from_url", { url, relativePath, filename });
    const mib = Number(size);
    if (!Number.isFinite(mib) || mib < 0) throw new Error(`unexpected reply ${size}`);
    return { mib };
  } catch (error) {
    console.log("download_file error", url_for_log(url), error);
    return { error: String(error?.message ?? error) };
  }
}

// The body size in MiB, or -1 on any failure.
export async function download_file(url, relativePath, filename) {
  const { mib, error } = await download_file_telling(url, relativePath, filename);
  return error === undefined ? mib : -1;
}

// Waits ms, ending early once stop() says so; resolves with whether it stopped.
export function wait_unless(ms, stop = () => false, poll_ms = CANCEL_POLL_MS) {
  return new Promise((resolve) => {
    const end = Date.now() + ms;
    const tick = () => {
      if (stop()) return resolve(true);
      const left = end - Date.now();
      if (left <= 0) return resolve(false);
      setTimeout(tick, Math.min(left, poll_ms));
    };
    tick();
  });
}

// Tries again every 61 s until a try succeeds; gives -1 once `tries` tries have failed or once
// stop() says the task was cancelled (looked at before every retry and during the pauses).
export async function download_file_until_ok(
  url,
  relativePath,
  filename,
  { stop = () => false, tries = MAX_DOWNLOAD_TRIES, pause_ms = RETRY_PAUSE_MS } = {},
) {
  for (let attempt = 1; ; ++attempt) {
    const size = await download_file(url, relativePath, filename);
    if (size >= 0) return size;
    if (attempt >= tries) return -1;
    if (await wait_unless(pause_ms, stop)) return -1;
  }
}

// The data folder's path, or "" when it cannot be had.
export async function get_data_dir() {
  try {
    return String(await invoke("get_appdata_dir"));
  } catch (error) {
    console.log("get_data_dir error", error);
    return "";
  }
}

export const delete_files = (paths) => invoke("delete_files_async", { paths });

export const join_path = (...paths) => invoke("plugin:path|join", { paths });
