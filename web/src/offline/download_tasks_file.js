import { save_json } from "../bridge/json_files.js";
import { load_list, run_queued, TASKS_FILE } from "./cache_files.js";

// download_tasks.json: the tasks still to be done, taken up again at the next start. Reads and
// writes share the file's queue, so a reload never overtakes a write asked for before it.

export const load_download_tasks = () => run_queued(TASKS_FILE, () => load_list(TASKS_FILE));

export const save_download_tasks = (tasks) => run_queued(TASKS_FILE, () => save_json(TASKS_FILE, tasks));
