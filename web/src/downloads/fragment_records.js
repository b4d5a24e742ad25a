import { update_list } from "../storage/file_queue.js";
import { load_list } from "../storage/json_files.js";

// frags.json: which stored file stands for which server path. At most one record per key.
// Updates reject when the file could not be read or written, so a download that cannot record
// its fragment fails.
export const FRAGS_FILE = "frags.json";

export const load_fragment_records = () => load_list(FRAGS_FILE);

export function add_fragment_record(server, local, epTitle) {
  const record = { server, local, epTitle };
  return update_list(FRAGS_FILE, (records) => ({
    next: [...records.filter((r) => r?.server !== server), record],
    result: record,
  }));
}

export function remove_fragment_records(records) {
  const gone = new Set(records.map((r) => r.local));
  return update_list(FRAGS_FILE, (list) => ({
    next: list.filter((r) => !gone.has(r?.local)),
    result: undefined,
  }));
}
