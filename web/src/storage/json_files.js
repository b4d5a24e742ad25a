import { invoke } from "../bridge/ipc.js";

// Every cache file of the interface goes through this module: whole-file JSON in the data
// folder's cache folder.

// read_json's answer for a name that nothing stands at; any other failure means the file is
// there but could not be read.
export const NO_FILE_TEXT = "Файл не найден";

// The bridge rejects with the native side's text; callers of this module get Error objects.
const as_error = (error) => (error instanceof Error ? error : new Error(String(error)));

// Rejects, after logging, when the value cannot be serialised or the write fails.
export async function write_json_file(filename, value) {
  try {
    const data = JSON.stringify(value, null, 2);
    await invoke("write_json", { filename, data });
    console.log("Данные сохранены!");
  } catch (error) {
    console.log("Ошибка сохранения:", error);
    throw as_error(error);
  }
}

// For caches whose loss costs nothing but a later reload: the failure is logged and swallowed.
export function save_json(filename, value) {
  return write_json_file(filename, value).catch(() => undefined);
}

// What stands in the file, told apart the way a read-modify-write cycle needs it:
//   { found: false }                     no file (start empty)
//   { found: true, text, value }         the text and its parsed value
//   { found: true, text, damaged: true } a text that is not JSON
// Rejects when the file exists but could not be read: it must then be left as it is.
export async function read_json_file(filename) {
  let text;
  try {
    text = await invoke("read_json", { filename });
  } catch (error) {
    if (error === NO_FILE_TEXT) return { found: false };
    console.log("Ошибка загрузки:", error);
    throw as_error(error);
  }
  try {
    return { found: true, text, value: JSON.parse(text) };
  } catch (error) {
    console.log("Ошибка загрузки:", error);
    return { found: true, text: String(text), damaged: true };
  }
}

// Rejects with Error("null") on any failure; callers substitute their own default.
export async function load_json(filename) {
  try {
    const text = await invoke("read_json", { filename });
    return JSON.parse(text);
  } catch (error) {
    console.log("Ошибка загрузки:", error);
    throw new Error("null", { cause: error });
  }
}

const as_list = (value) => (Array.isArray(value) ? value : []);

// A list file for reading only: anything but a list, a missing or unreadable file included,
// reads as an empty list.
export const load_list = (filename) => load_json(filename).then(as_list, () => []);

// The name a damaged file's text is kept under; no colons, so it is a valid name everywhere.
export const damaged_name = (filename, now = new Date()) =>
  `${filename}.damaged-${now.toISOString().replace(/[:.]/g, "-")}`;

// Keeps a damaged file's text under damaged_name before anything replaces it. Rejects when
// the copy could not be written, so the caller leaves the original alone.
export async function move_aside(filename, text) {
  const aside = damaged_name(filename);
  try {
    await invoke("write_json", { filename: aside, data: text });
  } catch (error) {
    console.log("Повреждённый файл не удалось отложить:", filename, error);
    throw as_error(error);
  }
  console.log("Повреждённый файл отложен:", filename, "->", aside);
  return aside;
}
