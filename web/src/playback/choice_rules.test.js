// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import {
  by_quality_count_desc,
  by_quality_desc,
  quality_label,
  quality_suffix,
  quality_tags,
  unique_values,
} from "../sources/quality.js";
import {
  choose_start_episode,
  choose_translation,
  next_episode_with_translation,
  pick_source,
} from "./choice.js";
import { format_clock } from "./clock.js";
import { choose_skips, find_skip_segment, format_clock_with_moment, in_interval } from "./skips.js";

beforeEach(() => localStorage.clear());

describe("quality labels and tags", () => {
  it.each([
    [240, "Низкое", []],
    [360, "Низкое", []],
    [480, "Среднее", []],
    [576, "Хорошее", ["AI"]],
    [720, "Хорошее", []],
    [1080, "Высокое", []],
    [1440, "Ультра", ["AI"]],
    [2160, "Ультра-эпическое", ["AI"]],
    [144, "144", []],
  ])("%s is %s", (quality, label, tags) => {
    expect(quality_label(quality)).toBe(label);
    expect(quality_tags(quality)).toEqual(tags);
  });
  it("writes the suffix and keeps first occurrences", () => {
    expect(quality_suffix(1080)).toBe("1080p");
    const a = { q: 1 };
    expect(unique_values(["x", a, "y", "x", { q: 1 }, a])).toEqual(["x", a, "y", { q: 1 }]);
  });
});

describe("comparators", () => {
  it("orders sources by quality, highest first, absent as 0", () => {
    const list = [{ quality: 360 }, {}, { quality: 1080 }, { quality: "720" }];
    expect(list.sort(by_quality_desc).map((s) => s.quality)).toEqual([1080, "720", 360, undefined]);
  });
  it("orders translations by quality count, then by voiced qualities, stable otherwise", () => {
    const subs = { title: "subs", quals: [{ quality: 720, sub: true }, { quality: 1080, sub: true }] };
    const voice = { title: "voice", quals: [{ quality: 720, sub: false }, { quality: 1080, sub: true }] };
    const big = { title: "big", quals: [{ quality: 1 }, { quality: 2 }, { quality: 3 }] };
    const none_a = { title: "none_a" };
    const none_b = { title: "none_b", quals: [] };
    const sorted = [none_a, subs, none_b, voice, big].sort(by_quality_count_desc);
    expect(sorted.map((t) => t.title)).toEqual(["big", "voice", "subs", "none_a", "none_b"]);
  });
});

const episode = (number, anime_id, titles) => ({
  ID: anime_id * 1000 + number,
  number,
  anime_id,
  translations: titles.map((title) => ({ title, quals: [] })),
});

describe("start episode", () => {
  const list = [episode(1, 5, ["A"]), episode(5, 5, ["A"]), episode(6, 5, ["A"])];
  const anime = { id: 5 };
  it.each([
    ["no save", undefined, 1],
    ["a save of this anime", { animeId: 5, episode: 5, time: 754.6 }, 5],
    ["a save given as texts", { animeId: "5", episode: "6" }, 6],
    ["a save of another anime", { animeId: 6, episode: 5 }, 1],
    ["a save without an anime id", { episode: 5 }, 1],
    ["a save of a missing episode", { animeId: 5, episode: 9 }, 1],
  ])("%s", (_, save, number) => {
    expect(choose_start_episode(list, anime, save).number).toBe(number);
  });
  it("gives nothing for an empty list or without an anime", () => {
    expect(choose_start_episode([], anime)).toBeUndefined();
    expect(choose_start_episode(list, undefined)).toBeUndefined();
  });
});

describe("translation", () => {
  const e = {
    anime_id: 12,
    translations: [
      { title: "Kodik only", quals: [] },
      { title: "AniDUB", quals: [{ quality: 720 }, { quality: 1080 }] },
      { title: "SHIZA", quals: [{ quality: 576 }] },
    ],
  };
  it("takes this anime's title, then the favourite, then the one with most qualities", () => {
    expect(choose_translation(e).title).toBe("AniDUB");
    localStorage.setItem("fav_trans", "SHIZA");
    expect(choose_translation(e).title).toBe("SHIZA");
    localStorage.setItem("translation_12", "Kodik only");
    expect(choose_translation(e).title).toBe("Kodik only");
    localStorage.setItem("translation_12", "Gone");
    expect(choose_translation(e).title).toBe("AniDUB");
  });
  it("gives nothing for an episode without translations", () => {
    expect(choose_translation({ anime_id: 1, translations: [] })).toBeUndefined();
    expect(choose_translation({ anime_id: 1 })).toBeUndefined();
  });
});

describe("source", () => {
  it("plays the best source with a real address", () => {
    const list = [
      { quality: 360, src: "https://v/360.m3u8" },
      { quality: 2160, src: "only_auth" },
      { quality: 1080, src: "only_auth" },
      { quality: 720, src: "https://v/720.m3u8" },
    ];
    expect(pick_source(list).quality).toBe(720);
    expect(list[0].quality).toBe(360);
  });
  it("gives nothing when every source is a marker", () => {
    expect(pick_source([{ quality: 1080, src: "only_auth" }, { quality: 360, src: "" }])).toBeUndefined();
    expect(pick_source([])).toBeUndefined();
  });
});

describe("next episode", () => {
  const list = [episode(1, 5, ["A", "B"]), episode(2, 5, ["A"]), episode(3, 5, ["A", "B"])];
  it("offers only the very next number, and only with the translation", () => {
    expect(next_episode_with_translation(list[0], list, "A").number).toBe(2);
    expect(next_episode_with_translation(list[0], list, "B")).toBeUndefined();
    expect(next_episode_with_translation(undefined, list, "A").number).toBe(1);
    expect(next_episode_with_translation(list[2], list, "A")).toBeUndefined();
  });
});

describe("skip segments", () => {
  const segments = [
    { id: 1, from: 100, to: 120, momentType: "опенинг", translation: "A", moderated: true },
    { id: 2, from: 200, to: 230, momentType: "эндинг", translation: "A", moderated: false },
    { id: 3, from: 10, to: 20, momentType: "опенинг", translation: "B", moderated: true },
  ];
  it("offers a segment 2 s early for the prompt but not for the tooltip", () => {
    expect(find_skip_segment(98, segments, 2)?.id).toBe(1);
    expect(find_skip_segment(98, segments)).toBeUndefined();
    expect(find_skip_segment(120, segments)?.id).toBe(1);
    expect(format_clock_with_moment(98, segments)).toBe("01:38");
    expect(format_clock_with_moment(110, segments)).toBe("01:50 (опенинг)");
  });
  it("needs a pair of exactly two members", () => {
    expect(in_interval(5, [0, 10])).toBe(true);
    expect(in_interval(5, [0, 10, 20])).toBe(false);
    expect(in_interval(5, [0])).toBe(false);
    expect(in_interval(5, "0,10")).toBe(false);
  });
  it.each([
    ["none", []],
    ["verified", [1]],
    ["", [1]],
    ["x", [1]],
    [null, [1]],
    ["all", [1, 2]],
  ])("skips_category %s shows %s", (category, ids) => {
    expect(choose_skips(segments, "A", category).map((s) => s.id)).toEqual(ids);
  });
  it("formats the clock", () => {
    expect(format_clock(59)).toBe("00:59");
    expect(format_clock(3600)).toBe("01:00:00");
    expect(format_clock(3725)).toBe("01:02:05");
    expect(format_clock(-1)).toBe("~");
    expect(format_clock(NaN)).toBe("~");
  });
});
