import { update_list } from "../storage/file_queue.js";
import { load_list } from "../storage/json_files.js";

export const ANIMES_FILE = "animes.json";
export const USERS_FILE = "users.json";

// A lost cache update costs a later reload only; the storage module has logged it.
const ignore_failure = () => undefined;

// The entry moves to the end: a replaced record is the newest one in the file.
function put_one(filename, record) {
  if (record === undefined || record === null) return Promise.resolve();
  return update_list(filename, (cached) => ({
    next: [...cached.filter((entry) => entry?.id !== record.id), record],
    result: undefined,
  })).catch(ignore_failure);
}

// New entries go first, in their order; entries already in the file are kept as they are.
function put_many(filename, records) {
  if (!Array.isArray(records)) return Promise.resolve();
  return update_list(filename, (cached) => {
    const known = new Set(cached.map((entry) => entry?.id));
    return { next: [...records.filter((record) => !known.has(record?.id)), ...cached], result: undefined };
  }).catch(ignore_failure);
}

export async function get_cached_anime(id) {
  return (await load_list(ANIMES_FILE)).find((anime) => anime?.id === id);
}

export const cache_anime = (anime) => put_one(ANIMES_FILE, anime);
export const cache_animes = (animes) => put_many(ANIMES_FILE, animes);

// A key with "-" is a user id; any other key is a user name.
export async function get_cached_user(key) {
  const users = await load_list(USERS_FILE);
  const by_id = String(key).includes("-");
  return users.find((user) => (by_id ? user?.id === key : user?.username === key)) ?? null;
}

export const cache_user = (user) => put_one(USERS_FILE, user);
export const cache_users = (users) => put_many(USERS_FILE, users);
