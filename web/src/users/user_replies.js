import { is_count, is_number, is_optional_id, is_record, is_shown, is_text } from "../util/shapes.js";

// The user records that the friends and profile pages render, read from server replies and
// users.json, both outside input. Each reader gives the shape a page relies on, or null for a
// value that does not fit; a list loses its unfit entries. What is dropped is logged, so one bad
// value never throws while a page renders.

function drop(what, value) {
  let text;
  try {
    text = JSON.stringify(value);
  } catch {
    text = String(value);
  }
  console.log(`Пропущено: ${what} не по форме:`, String(text).slice(0, 200));
  return null;
}

// A list read entry by entry; null when the value is no list at all.
function list_of_fitting(value, what, read_entry) {
  if (!Array.isArray(value)) return drop(`список (${what})`, value);
  const fitting = [];
  for (const entry of value) {
    const read = read_entry(entry);
    if (read !== null) fitting.push(read);
  }
  return fitting;
}

// `User`: a name to show and link to; `id` and `level` when present are plain values.
export function user_record(value) {
  const fits =
    is_record(value) &&
    is_text(value.username) &&
    value.username !== "" &&
    is_optional_id(value.id) &&
    (value.level == null || is_number(value.level));
  return fits ? value : drop("пользователь", value);
}

// A list of `User` records (the user search's `content`).
export const user_list = (value) => list_of_fitting(value, "пользователи", user_record);

// users/friends/my: { content: `FriendEntry` list, count }.
export function friends_page(value) {
  if (!is_record(value) || !is_count(value.count)) return drop("страница друзей", value);
  const content = list_of_fitting(value.content, "друзья", (entry) =>
    is_record(entry) && user_record(entry.target) !== null ? entry : drop("друг", entry),
  );
  return content === null ? null : { content, count: value.count };
}

// users/friends/requests/received: a `FriendRequest` list.
export const friend_requests = (value) =>
  list_of_fitting(value, "заявки", (entry) =>
    is_record(entry) && is_optional_id(entry.id) && user_record(entry.sender) !== null
      ? entry
      : drop("заявка", entry),
  );

// users/friends/count/{username}: each count present only when it is one.
export function friend_counts(value) {
  if (!is_record(value)) return drop("счётчики друзей", value);
  const counts = {};
  for (const key of ["friends", "requests"]) {
    if (is_count(value[key])) counts[key] = value[key];
    else if (value[key] != null) drop(`счётчик ${key}`, value[key]);
  }
  return counts;
}

// events/presense: `Presence` entries with the members the presence line shows. `updated_at` is
// left to the line, which reads an unreadable time as old.
export const presence_list = (value) =>
  list_of_fitting(value, "присутствие", (entry) => {
    const fits =
      is_record(entry) &&
      is_text(entry.username) &&
      is_shown(entry.anime_title) &&
      is_shown(entry.episode) &&
      is_shown(entry.translation);
    return fits ? entry : drop("присутствие", entry);
  });
