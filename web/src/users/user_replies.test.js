import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { friend_counts, user_record } from "./user_replies.js";

beforeEach(() => vi.spyOn(console, "log").mockImplementation(() => {}));
afterEach(() => vi.restoreAllMocks());

describe("user_record", () => {
  it.each([
    ["a full record", { id: "u-1", username: "kenji", level: 4 }, true],
    ["absent id and level", { username: "kenji" }, true],
    ["null id and level", { id: null, username: "kenji", level: null }, true],
    ["a numeric id", { id: 7, username: "kenji" }, true],
    ["an empty name", { id: "u-1", username: "" }, false],
    ["a numeric name", { username: 7 }, false],
    ["a level as text", { username: "kenji", level: "4" }, false],
    ["an id that is an object", { id: { v: 1 }, username: "kenji" }, false],
    ["a list", [{ username: "kenji" }], false],
    ["null", null, false],
  ])("%s fits: %s", (_, value, fits) => {
    expect(user_record(value)).toBe(fits ? value : null);
    expect(console.log).toHaveBeenCalledTimes(fits ? 0 : 1);
  });
});

describe("friend_counts", () => {
  it.each([
    [{ friends: 3, requests: 0 }, { friends: 3, requests: 0 }],
    [{ friends: -1, requests: 2.5 }, {}],
    [{ friends: "3", requests: null }, {}],
    [[], null],
  ])("%j reads as %j", (value, expected) => {
    expect(friend_counts(value)).toEqual(expected);
  });
});
