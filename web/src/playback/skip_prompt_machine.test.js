import { describe, expect, it } from "vitest";
import {
  choose_in_prompt,
  create_skip_prompt,
  on_prompt_tick,
  on_prompt_time,
  parse_last_actions,
} from "./skip_prompt_machine.js";

const opening = { id: 7, from: 60, to: 150, momentType: "опенинг" };
const ending = { id: 8, from: 1300, to: 1380, momentType: "эндинг" };
const segments = [opening, ending];
const playing = { paused: false, buffering: false, time: 70, duration: 1420 };

// Runs ticks until the prompt acts or `ms` pass; gives the choice and the time it took.
function run_ticks(prompt, ms, playback = playing) {
  for (let t = 10; t <= ms; t += 10) {
    const choice = on_prompt_tick(prompt, playback);
    if (choice) return { choice, after: t };
  }
  return { choice: null };
}

describe("last actions", () => {
  it("drops empty items", () => {
    expect(parse_last_actions("skip,,no_skip,")).toEqual(["skip", "no_skip"]);
    expect(parse_last_actions(null)).toEqual([]);
  });
  it.each([
    ["skip,skip,no_skip", "skip"],
    ["no_skip,no_skip", "no_skip"],
    ["skip,no_skip,skip", null],
    ["skip", null],
    ["", null],
    ["other,other", null],
  ])("%s gives the automatic action %s", (stored, action) => {
    expect(create_skip_prompt(stored).auto_action).toBe(action);
  });
});

describe("offering a segment", () => {
  it("shows from 2 s before the start, hides outside, ignores time 0 and no segments", () => {
    const prompt = create_skip_prompt("");
    on_prompt_time(prompt, 57, segments);
    expect(prompt.shown).toBeNull();
    on_prompt_time(prompt, 58, segments);
    expect(prompt.shown).toBe(opening);
    on_prompt_time(prompt, 0, segments);
    on_prompt_time(prompt, NaN, segments);
    on_prompt_time(prompt, 200, []);
    expect(prompt.shown).toBe(opening);
    on_prompt_time(prompt, 151, segments);
    expect(prompt.shown).toBeNull();
  });

  it("offers a segment once per visit, even after seeking back into it", () => {
    const prompt = create_skip_prompt("");
    on_prompt_time(prompt, 70, segments);
    on_prompt_time(prompt, 200, segments);
    on_prompt_time(prompt, 1310, segments);
    expect(prompt.shown).toBe(ending);
    on_prompt_time(prompt, 80, segments);
    expect(prompt.shown).toBe(ending);
    expect(prompt.current).toBe(ending);
  });

  it("after watching the intro it is not offered again", () => {
    const prompt = create_skip_prompt("");
    on_prompt_time(prompt, 70, segments);
    const choice = choose_in_prompt(prompt, "no_skip", prompt.shown);
    expect(choice).toEqual({ seek: null, store: "no_skip" });
    on_prompt_time(prompt, 71, segments);
    expect(prompt.shown).toBeNull();
    on_prompt_time(prompt, 200, segments);
    on_prompt_time(prompt, 65, segments);
    expect(prompt.shown).toBeNull();
  });
});

describe("choices", () => {
  it("skip seeks to the end and stores the newest three", () => {
    const prompt = create_skip_prompt("no_skip,no_skip");
    on_prompt_time(prompt, 70, segments);
    expect(choose_in_prompt(prompt, "skip", prompt.shown)).toEqual({
      seek: 150,
      store: "skip,no_skip,no_skip",
    });
  });
  it("keeps at most three items and reads the stored list only once", () => {
    const prompt = create_skip_prompt("skip,no_skip,skip");
    on_prompt_time(prompt, 70, segments);
    expect(choose_in_prompt(prompt, "no_skip", opening).store).toBe("no_skip,skip,no_skip");
    expect(choose_in_prompt(prompt, "skip", ending).store).toBe("skip,skip,no_skip");
  });
  it("ignores a segment without an id; a missing end seeks to 0", () => {
    const prompt = create_skip_prompt("");
    expect(choose_in_prompt(prompt, "skip", { from: 1, to: 5 })).toEqual({ seek: null, store: null });
    expect(choose_in_prompt(prompt, "skip", { id: 3, from: 1 }).seek).toBe(0);
  });
});

describe("automatic action", () => {
  it("skips 5 s after showing when the last two choices were skip", () => {
    const prompt = create_skip_prompt("skip,skip,no_skip");
    on_prompt_time(prompt, 58, segments);
    expect(prompt.counting).toBe(true);
    const { choice, after } = run_ticks(prompt, 6000);
    expect(after).toBe(5000);
    expect(choice).toEqual({ action: "skip", segment: opening });
    expect(prompt.current).toBeNull();
    expect(choose_in_prompt(prompt, choice.action, choice.segment, { by_user: false })).toEqual({
      seek: 150,
      store: "skip,skip,skip",
    });
  });

  it("waits while paused, buffering or before the duration is known", () => {
    const prompt = create_skip_prompt("skip,skip");
    on_prompt_time(prompt, 70, segments);
    expect(run_ticks(prompt, 3000).choice).toBeNull();
    expect(run_ticks(prompt, 9000, { ...playing, paused: true }).choice).toBeNull();
    expect(run_ticks(prompt, 9000, { ...playing, buffering: true }).choice).toBeNull();
    expect(run_ticks(prompt, 9000, { ...playing, duration: 0 }).choice).toBeNull();
    expect(run_ticks(prompt, 2000).after).toBe(2000);
  });

  it("does not act with mixed last choices, and stops when the user chooses", () => {
    const mixed = create_skip_prompt("skip,no_skip,skip");
    on_prompt_time(mixed, 70, segments);
    expect(mixed.counting).toBe(false);
    expect(run_ticks(mixed, 10000).choice).toBeNull();

    const agreed = create_skip_prompt("no_skip,no_skip");
    on_prompt_time(agreed, 70, segments);
    run_ticks(agreed, 1000);
    choose_in_prompt(agreed, "skip", agreed.shown);
    expect(run_ticks(agreed, 10000).choice).toBeNull();
  });

  it("an automatic watch dismisses the segment", () => {
    const prompt = create_skip_prompt("no_skip,no_skip,skip");
    on_prompt_time(prompt, 70, segments);
    const { choice } = run_ticks(prompt, 5000);
    expect(choose_in_prompt(prompt, choice.action, choice.segment, { by_user: false })).toEqual({
      seek: null,
      store: "no_skip,no_skip,no_skip",
    });
    on_prompt_time(prompt, 76, segments);
    expect(prompt.shown).toBeNull();
  });
});
