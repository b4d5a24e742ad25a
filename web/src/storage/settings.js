import { set_setting } from "./local_storage.js";

const DEFAULT_SKIP_SECONDS = 80;

export function get_manual_skip_seconds() {
  try {
    const seconds = Number(globalThis.localStorage.getItem("skipTime") ?? 0);
    if (!Number.isFinite(seconds) || seconds < 10 || seconds > 300) return DEFAULT_SKIP_SECONDS;
    return seconds;
  } catch (error) {
    console.log("Ошибка чтения настройки:", error);
    return DEFAULT_SKIP_SECONDS;
  }
}

export function get_preferred_translation(animeId) {
  try {
    const storage = globalThis.localStorage;
    return storage.getItem(`translation_${animeId}`) || storage.getItem("fav_trans") || "";
  } catch (error) {
    console.log("Ошибка чтения настройки:", error);
    return "";
  }
}

export function set_anime_translation(animeId, title) {
  set_setting(`translation_${animeId}`, title);
}
