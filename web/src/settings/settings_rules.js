// The settings page's rules: which entries a query shows, how a title is cut for marking, and
// how each entry reads and writes its stored value. The components only carry these out.

// Entries in the order the page shows them. `search` is what a query is looked for in.
export const SETTING_ENTRIES = [
  { id: "version", title: "Версия приложения", search: "версия приложения" },
  { id: "connection", title: "Информация о подключении", search: "информация о подключении" },
  { id: "password", title: "Смена пароля", search: "смена пароля" },
  {
    id: "discord",
    title: "Отображение активности в Discord",
    search: "отображение активности в discord",
  },
  {
    id: "alt_connection",
    title: "Использовать альтернативное подключение",
    search: "использовать альтернативное подключение",
  },
  {
    id: "skip_category",
    title: "Пропуск моментов (опенинги/эндинги)",
    search: "пропуск моментов опенинг эндинг скип",
  },
  {
    id: "manual_skip",
    title: "Самостоятельная перемотка опенинга",
    search: "самостоятельная перемотка опенинга",
  },
  { id: "favourite_translation", title: "Избранная озвучка", search: "избранная озвучка" },
];

export const normalise_query = (typed) => String(typed ?? "").toLowerCase();

// Plain containment: the query is never read as a pattern.
export const entry_shown = (search, query) => query === "" || search.includes(query);

export const shown_entry_ids = (query) =>
  SETTING_ENTRIES.filter((e) => entry_shown(e.search, query)).map((e) => e.id);

// The text cut into [{text, marked}] at every case-insensitive, literal occurrence of the query.
// Compared piece by piece, so a letter whose lower case is longer cannot shift the cuts.
export function highlight_pieces(text, query) {
  const source = String(text ?? "");
  const wanted = String(query ?? "");
  if (wanted.trim() === "") return [{ text: source, marked: false }];
  const needle = wanted.toLowerCase();
  const pieces = [];
  let plain_from = 0;
  let at = 0;
  while (at + wanted.length <= source.length) {
    if (source.slice(at, at + wanted.length).toLowerCase() === needle) {
      if (at > plain_from) pieces.push({ text: source.slice(plain_from, at), marked: false });
      pieces.push({ text: source.slice(at, at + wanted.length), marked: true });
      at += wanted.length;
      plain_from = at;
    } else {
      at += 1;
    }
  }
  if (plain_from < source.length) pieces.push({ text: source.slice(plain_from), marked: false });
  return pieces;
}

// The first failing check's text, in this order, or null when the password may be sent.
export function password_problem(password, repeated) {
  if (password !== repeated) return "Введенные пароли не совпадают!";
  if (password.length < 8) return "Пароль слишком ненадежный!";
  if (password.includes(" ")) return "Пароль содержит пробелы!";
  return null;
}

export const PASSWORD_CHANGED = "Пароль успешно изменен!";
export const PASSWORD_FAILED = "Ошибка смены пароля.";

export const on_off_label = (on) => (on ? "Включено" : "Выключено");

// "discord_rich_presence_disabled": off only for a value longer than one character.
export const discord_enabled = (stored) => !(typeof stored === "string" && stored.length > 1);
export const discord_stored_value = (enabled) => (enabled ? "" : "true");

// "player_alt_conn"
export const alt_connection_value = (stored) => (stored ? stored : "auto");
export function alt_connection_label(value) {
  if (value === "true") return "Включено";
  if (value === "false") return "Выключено";
  return "Авто";
}
export const ALT_CONNECTION_CHOICES = [
  { label: "Авто", stored: "" },
  { label: "Включить", stored: "true" },
  { label: "Выключить", stored: "false" },
];

// "skips_category"
export const skip_category_value = (stored) =>
  typeof stored === "string" && stored.length > 1 ? stored : "verified";
const SKIP_CATEGORY_LABELS = { none: "Никакие", verified: "Проверенные", all: "Все" };
export const skip_category_label = (value) => SKIP_CATEGORY_LABELS[value] ?? "";
export const SKIP_CATEGORY_CHOICES = Object.entries(SKIP_CATEGORY_LABELS).map(
  ([stored, label]) => ({ label, stored }),
);

// "skipTime": what the field holds, as decimal text; an empty or unreadable field is 0.
export function manual_skip_stored_value(typed) {
  const text = String(typed ?? "").trim();
  const number = text === "" ? 0 : Number(text);
  return String(Number.isFinite(number) ? number : 0);
}

// "fav_trans": the first `limit` names, in list order, containing the typed text.
export function translation_suggestions(typed, names, limit = 3) {
  const wanted = String(typed ?? "").toLowerCase();
  if (wanted === "") return [];
  return names.filter((name) => name.toLowerCase().includes(wanted)).slice(0, limit);
}
