import { invoke } from "./ipc.js";

// Every cache file of the interface goes through these two: whole-file JSON in the data
// folder's cache folder.

export async function save_json(filename, value) {
  try {
    const data = JSON.stringify(value, null, 2);
    await invoke("write_json", { filename, data });
    console.log("Данные сохранены!");
  } catch (error) {
    console.log("Ошибка сохранения:", error);
  }
}

// Rejects with Error("null") on any failure; callers substitute their own default.
export async function load_json(filename) {
  try {
    const text = await invoke("read_json", { filename });
    return JSON.parse(text);
  } catch (error) {
    console.log("Ошибка загрузки:", error);
    throw new Error("null");
  }
}
