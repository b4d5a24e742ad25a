import { describe, expect, it } from "vitest";
import { css_image } from "./css_image.js";
import {
  format_clock,
  format_short_date,
  last_number_in,
  pad_two,
  strip_description_markup,
} from "./formatting.js";
import { columns_for_width } from "./layout.js";

describe("strip_description_markup", () => {
  it.each([
    [undefined, ""],
    ["", ""],
    ["A [b]bold[/b] word and [[more]]", "A bold word and more"],
    ["[character=40882]Эрен[/character] и [[Атака титанов: Финал]].", "Эрен и Атака титанов: Финал."],
    ["a ] b [ c", "a  b  c"],
    ["[[x", "x"],
    ["[[a[b]]", "a[b"],
    ["[[]]", ""],
    ["x [unclosed [[y]]", "x "],
  ])("%j gives %j", (text, expected) => {
    expect(strip_description_markup(text)).toBe(expected);
  });
});

describe("format_clock and friends", () => {
  it.each([
    [0, "00:00"],
    [59, "00:59"],
    [65, "01:05"],
    [600, "10:00"],
    [3600, "01:00:00"],
    [3725, "01:02:05"],
    [360000, "100:00:00"],
    [-1, "~"],
    [NaN, "~"],
    [Infinity, "~"],
    ["65", "~"],
    [undefined, "~"],
  ])("format_clock(%j) is %j", (seconds, expected) => {
    expect(format_clock(seconds)).toBe(expected);
  });

  it.each([
    [5, "05"],
    ["7", "07"],
    [2025, "2025"],
    ["", ""],
    [12, "12"],
  ])("pad_two(%j) is %j", (value, expected) => {
    expect(pad_two(value)).toBe(expected);
  });

  it.each([
    ["https://site/anime/123", 123],
    ["Гинтама 4 сезон 0", 0],
    ["007", 7],
    ["no digits", null],
    ["", null],
  ])("last_number_in(%j) is %j", (text, expected) => {
    expect(last_number_in(text)).toBe(expected);
  });

  it("format_short_date gives dd.mm.yy in local time for ms and text", () => {
    const local = new Date(2025, 0, 5, 12, 0, 0);
    expect(format_short_date(local.getTime())).toBe("05.01.25");
    expect(format_short_date(local.toString())).toBe("05.01.25");
    expect(format_short_date(new Date(2024, 10, 23).getTime())).toBe("23.11.24");
    expect(format_short_date("not a date")).toBe("");
  });
});

describe("columns_for_width", () => {
  it.each([
    [0, 1],
    [500, 1],
    [501, 2],
    [900, 2],
    [1024, 3],
    [1500, 3],
    [1900, 4],
    [1901, 5],
    [4000, 5],
  ])("%s px gives %s", (width, columns) => {
    expect(columns_for_width(width)).toBe(columns);
  });
});

describe("css_image", () => {
  it("quotes the URL so that it cannot end the value", () => {
    expect(css_image("https://h/p.png")).toBe('url("https://h/p.png")');
    expect(css_image('https://h/a") ; x: url("b')).toBe('url("https://h/a\\") ; x: url(\\"b")');
    expect(css_image("")).toBe("none");
    expect(css_image(undefined)).toBe("none");
  });
});
