import { run_exclusive } from "../storage/file_queue.js";
import { load_list, save_json } from "../storage/json_files.js";

export const TASKS_FILE = "download_tasks.json";

// download_tasks.json: the tasks still to be done, taken up again at the next start. Reads and
// writes share the file's queue, so a reload never overtakes a write asked for before it.

export const load_download_tasks = () => run_exclusive(TASKS_FILE, () => load_list(TASKS_FILE));

export const save_download_tasks = (tasks) => run_exclusive(TASKS_FILE, () => save_json(TASKS_FILE, tasks));
