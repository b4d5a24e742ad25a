import { describe, expect, it } from "vitest";
import { checked_chat_message, checked_hub_info, own_state_frame } from "./hub_frames.js";

describe("checked_hub_info", () => {
  const ann = { username: "ann", watch_data: { is_paused: false, time: 75, episode: 3, anime_id: 1, translation: "AniDUB" } };
  it.each([
    ["a whole state as it is", { owner: "ann", users: [ann] }, { owner: "ann", users: [ann] }],
    ["an empty hub", { owner: "ann", users: [] }, { owner: "ann", users: [] }],
    ["no users", { owner: "ann" }, null],
    ["users not a list", { owner: "ann", users: { ann } }, null],
    ["no owner", { users: [ann] }, null],
    ["an owner that is not a name", { owner: { username: "ann" }, users: [ann] }, null],
    ["null", null, null],
    ["a text", "hub", null],
    [
      "entries without a name left out",
      { owner: "ann", users: [null, "bob", { watch_data: {} }, { username: 7 }, ann] },
      { owner: "ann", users: [ann] },
    ],
    [
      "watch data of the wrong kind left out, member by member",
      { owner: "ann", users: [{ username: "bob", watch_data: { is_paused: "yes", time: "75", episode: 2, translation: null } }] },
      { owner: "ann", users: [{ username: "bob", watch_data: { episode: 2 } }] },
    ],
    [
      "a member yet to report",
      { owner: "ann", users: [{ username: "bob" }, { username: "cat", watch_data: [1] }] },
      { owner: "ann", users: [{ username: "bob", watch_data: undefined }, { username: "cat", watch_data: undefined }] },
    ],
  ])("%s", (_, value, expected) => {
    expect(checked_hub_info(value)).toEqual(expected);
  });
});

describe("checked_chat_message", () => {
  const ok = { ID: "m1", user_name: "ann", text: "привет" };
  it.each([
    ["a whole message", ok, ok],
    ["a numeric ID", { ...ok, ID: 7 }, { ...ok, ID: 7 }],
    ["members beyond the three are not kept", { ...ok, created_at: "now" }, ok],
    ["null", null, null],
    ["no ID", { user_name: "ann", text: "a" }, null],
    ["an ID that is an object", { ...ok, ID: {} }, null],
    ["an author that is not a name", { ...ok, user_name: { name: "ann" } }, null],
    ["no text", { ID: "m1", user_name: "ann" }, null],
  ])("%s", (_, value, expected) => {
    expect(checked_chat_message(value)).toEqual(expected);
  });
});

describe("own_state_frame", () => {
  it.each([
    [
      "every member, in order, the time rounded",
      { paused: false, time: 61.6, episode: { number: 3 }, anime: { id: 5114 }, translation: { title: "AniDUB" } },
      '{"key":"send_my_data","value":{"key":"K","watch_data":{"is_paused":false,"time":62,"episode":3,"anime_id":5114,"translation":"AniDUB"}}}',
    ],
    [
      "absent members left out, no anime as 0",
      { paused: true, time: 5 },
      '{"key":"send_my_data","value":{"key":"K","watch_data":{"is_paused":true,"time":5,"anime_id":0}}}',
    ],
  ])("%s", (_, playback, text) => {
    expect(own_state_frame("K", playback)).toBe(text);
  });
});
