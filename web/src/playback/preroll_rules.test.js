import { describe, expect, it } from "vitest";
import { may_seek_again, on_element_event, on_new_source, on_seek, prerolling } from "./preroll_rules.js";

// The element's states as the follower's freezes and the steps that went on showed them.
const no_source = { ready_state: 0, playable: false, time: 0 };
const metadata = { ready_state: 1, playable: false, time: 11 };
const first_seek_done = { ready_state: 4, playable: false, time: 11 };
const current_data = { ready_state: 2, playable: false, time: 11 };
const played_below_current_data = { ready_state: 1, playable: true, time: 11 };
const played = { ready_state: 4, playable: true, time: 11 };

describe("prerolling", () => {
  it.each([
    ["no source yet: a seek would become the start position", no_source, true],
    ["metadata, before canplay (seeking to its start position or not)", metadata, true],
    ["the first seek done, canplay still to come", first_seek_done, false],
    ["the current frame decoded", current_data, false],
    ["once playable, even below current data again (a seek after playing)", played_below_current_data, false],
    ["playing", played, false],
  ])("%s", (_, element, expected) => {
    expect(prerolling(element)).toBe(expected);
  });
});

describe("may_seek_again", () => {
  it.each([
    ["in preroll, to where the element already seeks", metadata, 11, true],
    ["in preroll, to another position (a hole's end)", metadata, 11.3, false],
    ["before the source, anywhere but where it stands", no_source, 0.02, false],
    ["once playable, with data ahead, anywhere", played, 3, true],
    ["once playable, without data ahead (a seek from the end or a pause prerolls anew)", played_below_current_data, 11, false],
    ["once playable, at current data only", { ...played, ready_state: 2 }, 11, false],
    ["the first seek done, canplay still to come", first_seek_done, 3, true],
  ])("%s", (_, element, target, expected) => {
    expect(may_seek_again(element, target)).toBe(expected);
  });
});

describe("on_seek", () => {
  it.each([
    ["waits before the source", no_source, null, 12, { send: null, held: 12 }],
    ["waits while the element prerolls", metadata, null, 12, { send: null, held: 12 }],
    ["replaces an earlier waiting one: the latest wins", metadata, 7, 16, { send: null, held: 16 }],
    ["goes out once the first seek is done", first_seek_done, null, 12, { send: 12, held: null }],
    ["goes straight during a seek of a source that has played", played_below_current_data, null, 9, { send: 9, held: null }],
    ["goes straight to a playing element, 0 included", played, null, 0, { send: 0, held: null }],
  ])("%s", (_, element, held, time, expected) => {
    expect(on_seek(element, held, time)).toEqual(expected);
  });
});

describe("on_element_event", () => {
  it.each([
    ["the preroll's seeked sends what waits", "seeked", { ...first_seek_done, time: 4 }, 16, { send: 16, held: null }],
    ["canplay sends what waits", "canplay", { ...played_below_current_data, time: 0 }, 16, { send: 16, held: null }],
    ["a seeked that leaves the element prerolling keeps waiting", "seeked", metadata, 16, { send: null, held: 16 }],
    ["a position where the element already stands is not sent", "canplay", { ...played, time: 0.1 }, 0, { send: null, held: null }],
    ["half a second away is sent", "canplay", { ...played, time: 0.1 }, 0.6, { send: 0.6, held: null }],
    ["a new source keeps it waiting (loadstart)", "loadstart", no_source, 16, { send: null, held: 16 }],
    ["a new source keeps it waiting (emptied)", "emptied", no_source, 16, { send: null, held: 16 }],
    ["other events leave it waiting", "waiting", metadata, 16, { send: null, held: 16 }],
    ["nothing waiting, nothing sent", "canplay", played, null, { send: null, held: null }],
  ])("%s", (_, event, element, held, expected) => {
    expect(on_element_event(element, held, event)).toEqual(expected);
  });
});

describe("on_new_source", () => {
  it.each([
    ["a waiting position of the player's wins over the reload's target", 12, 0.02, 12],
    ["with nothing waiting, the reload's target waits", null, 0.02, 0.02],
    ["a new source of the page keeps what waits", 300, null, 300],
    ["a new source with nothing waiting leaves nothing", null, null, null],
  ])("%s", (_, held, start, expected) => {
    expect(on_new_source(held, start)).toBe(expected);
  });
});
