import { describe, expect, it } from "vitest";
import { downloading_caption } from "./downloading_caption.js";

describe("downloading_caption", () => {
  it.each([
    [1, "Скачивание 1 серии..."],
    [21, "Скачивание 21 серии..."],
    [101, "Скачивание 101 серии..."],
    [2, "Скачивание 2 серий..."],
    [5, "Скачивание 5 серий..."],
    [11, "Скачивание 11 серий..."],
    [111, "Скачивание 111 серий..."],
    [14, "Скачивание 14 серий..."],
  ])("%s downloads", (n, text) => {
    expect(downloading_caption(n)).toBe(text);
  });
});
