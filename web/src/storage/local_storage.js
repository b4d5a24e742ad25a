import { load_json, save_json } from "./json_files.js";

// The copy of local storage in the data folder, written on every set_setting (stored_keys.js).
export const MIRROR_FILE = "local-storage.json";

export function snapshot_local_storage(storage = globalThis.localStorage) {
  const snapshot = {};
  for (let i = 0; i < storage.length; i += 1) {
    const key = storage.key(i);
    snapshot[key] = storage.getItem(key);
  }
  return snapshot;
}

// Fills in what local storage has lost. An entry the storage still holds is at least as new as
// the mirror's copy ("theme" and "working_host" never pass through set_setting, so the mirror's
// copies of them may be old), so it is kept.
export function restore_local_storage(object, storage = globalThis.localStorage) {
  try {
    for (const [key, value] of Object.entries(object)) {
      if (storage.getItem(key) === null) storage.setItem(key, value);
    }
  } catch (error) {
    console.log("Ошибка восстановления настроек:", error);
  }
}

export function save_local_storage_mirror(mirror) {
  return save_json(MIRROR_FILE, mirror);
}

export async function load_local_storage_mirror() {
  const mirror = await load_json(MIRROR_FILE).catch(() => null);
  restore_local_storage(mirror);
}
