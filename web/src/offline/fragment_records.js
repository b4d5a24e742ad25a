import { FRAGS_FILE, load_list, update_list } from "./cache_files.js";

// frags.json: which stored file stands for which server path. At most one record per key.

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
