import { load_json } from "../bridge/json_files.js";
import { update_json_file } from "./file_queue.js";

export const ANIMES_FILE = "animes.json";
export const USERS_FILE = "users.json";

const as_list = (value) => (Array.isArray(value) ? value : []);
const read_list = (filename) => load_json(filename).then(as_list, () => []);
const empty_list = () => [];

// The entry moves to the end: a replaced record is the newest one in the file.
function put_one(filename, record) {
  if (record === undefined || record === null) return Promise.resolve();
  return update_json_file(
    filename,
    (current) => [...as_list(current).filter((entry) => entry?.id !== record.id), record],
    empty_list,
  ).then(() => undefined);
}

// New entries go first, in their order; entries already in the file are kept as they are.
function put_many(filename, records) {
  if (!Array.isArray(records)) return Promise.resolve();
  return update_json_file(
    filename,
    (current) => {
      const cached = as_list(current);
      const known = new Set(cached.map((entry) => entry?.id));
      return [...records.filter((record) => !known.has(record?.id)), ...cached];
    },
    empty_list,
  ).then(() => undefined);
}

export async function get_cached_anime(id) {
  return (await read_list(ANIMES_FILE)).find((anime) => anime?.id === id);
}

export const cache_anime = (anime) => put_one(ANIMES_FILE, anime);
export const cache_animes = (animes) => put_many(ANIMES_FILE, animes);

// A key with "-" is a user id; any other key is a user name.
export async function get_cached_user(key) {
  const users = await read_list(USERS_FILE);
  const by_id = String(key).includes("-");
  return users.find((user) => (by_id ? user?.id === key : user?.username === key)) ?? null;
}

export const cache_user = (user) => put_one(USERS_FILE, user);
export const cache_users = (users) => put_many(USERS_FILE, users);
