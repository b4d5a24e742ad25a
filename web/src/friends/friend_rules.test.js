import { describe, expect, it } from "vitest";
import { friend_button_action, friend_button_label, page_count } from "./friend_rules.js";
import { presence_text } from "../users/presence_text.js";

const NOW_MS = 1_700_000_000_000;
const NOW = NOW_MS / 1000;
const report = (username, seconds_ago, extra = {}) => ({
  username,
  updated_at: NOW - seconds_ago,
  anime_title: `Аниме ${seconds_ago}`,
  episode: 3,
  translation: "AniDUB",
  time: 754,
  ...extra,
});

describe("presence_text", () => {
  it.each([
    ["100 s and 10 s: the fresher one", [report("kenji", 100), report("kenji", 10)], "kenji", "смотрит Аниме 10, 3 серия, AniDUB, 12:34"],
    ["newest first in the list", [report("kenji", 10), report("kenji", 100)], "kenji", "смотрит Аниме 10, 3 серия, AniDUB, 12:34"],
    ["31 s old", [report("kenji", 31)], "kenji", "онлайн"],
    ["30.5 s old", [report("kenji", 30.5)], "kenji", "онлайн"],
    ["exactly 30 s old", [report("kenji", 30)], "kenji", "смотрит Аниме 30, 3 серия, AniDUB, 12:34"],
    ["no entry for the user", [report("sakura", 5)], "kenji", ""],
    ["an empty list", [], "kenji", ""],
    ["no list at all", undefined, "kenji", ""],
    ["no name: the newest of anyone", [report("a", 50), report("b", 3)], undefined, "смотрит Аниме 3, 3 серия, AniDUB, 12:34"],
    ["updated_at as decimal text", [report("kenji", 0, { updated_at: String(NOW - 12.5) })], "kenji", "смотрит Аниме 0, 3 серия, AniDUB, 12:34"],
    ["text times compared as numbers", [report("k", 0, { updated_at: String(NOW - 100), anime_title: "old" }), report("k", 0, { updated_at: String(NOW - 9), anime_title: "new" })], "k", "смотрит new, 3 серия, AniDUB, 12:34"],
    ["a tie goes to the later entry", [report("k", 5, { anime_title: "first" }), report("k", 5, { anime_title: "second" })], "k", "смотрит second, 3 серия, AniDUB, 12:34"],
    ["no position", [report("k", 1, { time: undefined })], "k", "смотрит Аниме 1, 3 серия, AniDUB, 00:00"],
    ["an unreadable time is old", [report("k", 0, { updated_at: "soon" })], "k", "онлайн"],
    ["an unreadable time after a readable one", [report("k", 10), report("k", 0, { updated_at: "soon" })], "k", "смотрит Аниме 10, 3 серия, AniDUB, 12:34"],
    ["a readable time after an unreadable one", [report("k", 0, { updated_at: null }), report("k", 10)], "k", "смотрит Аниме 10, 3 серия, AniDUB, 12:34"],
    ["blank text is no time", [report("k", 10), report("k", 0, { updated_at: " " })], "k", "смотрит Аниме 10, 3 серия, AniDUB, 12:34"],
  ])("%s", (_, list, name, expected) => {
    expect(presence_text(list, name, NOW_MS)).toBe(expected);
  });
});

describe("friendship button rules", () => {
  it.each([
    ["none", "Добавить в друзья", { request: "send", next: "sended" }],
    ["received", "Предлагает подружиться", { request: "send", next: "friend" }],
    ["friend", "Удалить из друзей", { request: "remove", next: "none" }],
    ["sended", "Заявка отправлена", null],
    ["blocked", "", null],
    ["toString", "", null],
  ])("%s: label %j, click %j", (status, label, action) => {
    expect(friend_button_label(status)).toBe(label);
    expect(friend_button_action(status)).toEqual(action);
  });
});

describe("page_count", () => {
  it.each([
    [0, 0],
    [1, 1],
    [5, 1],
    [6, 2],
    [11, 3],
    [undefined, 0],
  ])("%s entries give %s pages", (total, pages) => {
    expect(page_count(total)).toBe(pages);
  });
});
