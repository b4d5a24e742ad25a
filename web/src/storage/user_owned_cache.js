import { run_exclusive } from "./file_queue.js";
import { load_json, write_json_file } from "./json_files.js";
import { owned_by } from "./ownership_rules.js";
import {
  confirmed_session_user,
  read_cache_owner,
  read_setting,
  set_setting,
  write_cache_owner,
} from "./stored_keys.js";
import { session_count } from "./tokens.js";

// The caches that hold one user's data (the library's lists, the recent searches) keep, beside
// each, an owner record (stored_keys.js: "cache_owner_<cache name>"), holding the id of the user
// whose data it is, or "" for nobody. The cached value itself keeps its format.
const shown_to_signed_in_user = (name) =>
  owned_by(read_cache_owner(name), confirmed_session_user());

// Whose data a request brings: the confirmed user of the session it was sent in. Taken when the
// request is sent and handed to the save, so that a reply arriving after a sign-out or a sign-in
// is never filed under the next user.
export const owner_of_request = () => ({ session: session_count(), user: confirmed_session_user() });

// The value of a per-user cache file, or undefined when it is not the signed-in user's (or is
// missing, unreadable or not JSON). Runs in the file's queue, so no save of it is half done.
export function load_owned_json(filename) {
  return run_exclusive(filename, async () => {
    const session = session_count();
    if (!shown_to_signed_in_user(filename)) return undefined;
    const value = await load_json(filename).catch(() => undefined);
    return session === session_count() ? value : undefined;
  });
}

// Writes a per-user cache file for the owner the request was sent for. The owner record reads
// "nobody" from before the file is touched until the file holds the owner's value, so a write that
// fails, or an owner record that cannot be written, leaves a file that nobody is shown. Nothing is
// written for a request of an earlier session or of a session whose user is not confirmed.
// Resolves with whether the file now stands for the owner.
export function save_owned_json(filename, value, owner) {
  return run_exclusive(filename, async () => {
    if (!owner?.user || owner.session !== session_count()) return false;
    try {
      write_cache_owner(filename, "");
    } catch (error) {
      console.log("Владелец кэша не записан, файл не тронут:", filename, error);
      return false;
    }
    try {
      await write_json_file(filename, value);
    } catch {
      return false;
    }
    // The value is the owner's even when the session has ended meanwhile: the request was theirs.
    try {
      write_cache_owner(filename, owner.user);
    } catch (error) {
      console.log("Владелец кэша не записан:", filename, error);
      return false;
    }
    return true;
  });
}

// The same for a per-user local-storage entry, for the signed-in user: null when the entry is not
// theirs. set_owned_setting returns whether the entry was stored and now stands for them.
export function read_owned_setting(key) {
  return shown_to_signed_in_user(key) ? read_setting(key) : null;
}

export function set_owned_setting(key, value) {
  const user = confirmed_session_user();
  if (user === null) return false;
  try {
    write_cache_owner(key, "");
  } catch (error) {
    console.log("Владелец записи не записан, запись не тронута:", key, error);
    return false;
  }
  try {
    set_setting(key, value);
    write_cache_owner(key, user);
    return true;
  } catch (error) {
    console.log("Запись не сохранена:", key, error);
    return false;
  }
}
