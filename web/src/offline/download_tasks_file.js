import { run_exclusive } from "../storage/file_queue.js";
import { load_list, save_json } from "../storage/json_files.js";

export const TASKS_FILE = "download_tasks.json";

// download_tasks.json: the tasks still to be done, taken up again at the next start. Reads and
// writes share the file's queue, so a reload never overtakes a write asked for before it.

export const load_download_tasks = () => run_exclusive(TASKS_FILE, () => load_list(TASKS_FILE));

export const save_download_tasks = (tasks) => run_exclusive(TASKS_FILE, () => save_json(TASKS_FILE, tasks));

// The tasks of the file, without those whose title `has_ended` names: their runs ended in this
// session, so the write that should have taken them out failed (a full disk). They are never
// brought back from it; the file is written again without them, which may fail again.
export const load_download_tasks_without = (has_ended) =>
  run_exclusive(TASKS_FILE, async () => {
    const saved = await load_list(TASKS_FILE);
    const kept = saved.filter((task) => !has_ended(task?.title));
    if (kept.length < saved.length) {
      console.log("download tasks file still held ended tasks", saved.length - kept.length);
      await save_json(TASKS_FILE, kept);
    }
    return kept;
  });
