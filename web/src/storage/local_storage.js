import { load_json, save_json } from "./json_files.js";

export const MIRROR_FILE = "local-storage.json";
const TOKEN_KEY_SUFFIX = "auth_token";

export function snapshot_local_storage(storage = globalThis.localStorage) {
  const snapshot = {};
  for (let i = 0; i < storage.length; i += 1) {
    const key = storage.key(i);
    snapshot[key] = storage.getItem(key);
  }
  return snapshot;
}

// The mirror never holds sign-in tokens.
export function mirror_of(snapshot) {
  const mirror = {};
  for (const [key, value] of Object.entries(snapshot)) {
    if (!key.endsWith(TOKEN_KEY_SUFFIX)) mirror[key] = value;
  }
  return mirror;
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

export function set_setting(key, value) {
  const storage = globalThis.localStorage;
  storage.setItem(key, value);
  // Not awaited: each write carries a whole snapshot, so the file ends with the last one.
  save_json(MIRROR_FILE, mirror_of(snapshot_local_storage(storage)));
}

export async function load_local_storage_mirror() {
  const mirror = await load_json(MIRROR_FILE).catch(() => null);
  restore_local_storage(mirror);
}

export function read_setting(key) {
  return globalThis.localStorage.getItem(key);
}
