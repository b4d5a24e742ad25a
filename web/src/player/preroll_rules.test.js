import { describe, expect, it } from "vitest";
import { may_seek_again, on_element_event, on_seek, prerolling } from "./preroll_rules.js";

// The element's states as the follower's freezes and the steps that went on showed them.
const fresh = { seeking: false, ready_state: 0, playable: false };
const preroll = { seeking: true, ready_state: 1, playable: false };
const seeked_not_yet_canplay = { seeking: false, ready_state: 4, playable: false };
const current_data_seeking = { seeking: true, ready_state: 2, playable: false };
const played_seeking = { seeking: true, ready_state: 1, playable: true };
const played_seeking_ready = { seeking: true, ready_state: 4, playable: true };
const played = { seeking: false, ready_state: 4, playable: true };

describe("prerolling", () => {
  it.each([
    ["no source yet (the wish becomes the start position)", fresh, false],
    ["seeking at loadedmetadata, before canplay", preroll, true],
    ["seeking with nothing decoded and no readyState at all", { ...preroll, ready_state: 0 }, true],
    ["the first seek done, canplay still to come", seeked_not_yet_canplay, false],
    ["seeking with the current frame decoded", current_data_seeking, false],
    ["seeking after the source was playable, though below current data", played_seeking, false],
    ["seeking after the source was playable", played_seeking_ready, false],
    ["playing", played, false],
  ])("%s: %s", (_, element, expected) => {
    expect(prerolling(element)).toBe(expected);
    expect(may_seek_again(element)).toBe(!expected);
  });
});

describe("on_seek", () => {
  it.each([
    ["goes out to an element without a source", fresh, null, 12, { send: 12, held: null }],
    ["waits while the element prerolls", preroll, null, 12, { send: null, held: 12 }],
    ["replaces an earlier waiting one: the latest wins", preroll, 7, 16, { send: null, held: 16 }],
    ["goes out once the first seek is done", seeked_not_yet_canplay, null, 12, { send: 12, held: null }],
    ["goes straight during a seek of a source that has played", played_seeking_ready, null, 9, { send: 9, held: null }],
    ["goes straight to a playing element", played, null, 0, { send: 0, held: null }],
  ])("%s", (_, element, held, time, expected) => {
    expect(on_seek(element, held, time)).toEqual(expected);
  });
});

describe("on_element_event", () => {
  it.each([
    ["the preroll's seeked sends what waits", "seeked", { ...seeked_not_yet_canplay }, 16, { send: 16, held: null }],
    ["canplay sends what waits, even while still seeking", "canplay", played_seeking, 16, { send: 16, held: null }],
    ["a seeked that leaves the element prerolling (a seek began anew) keeps waiting", "seeked", preroll, 16, { send: null, held: 16 }],
    ["a new source drops a position of the old one (loadstart)", "loadstart", fresh, 16, { send: null, held: null }],
    ["a new source drops a position of the old one (emptied)", "emptied", fresh, 16, { send: null, held: null }],
    ["other events leave it waiting", "waiting", preroll, 16, { send: null, held: 16 }],
    ["nothing waiting, nothing sent", "canplay", played, null, { send: null, held: null }],
  ])("%s", (_, event, element, held, expected) => {
    expect(on_element_event(element, held, event)).toEqual(expected);
  });
});
