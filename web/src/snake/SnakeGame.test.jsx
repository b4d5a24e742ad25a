// @vitest-environment jsdom
import React from "react";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { create_harness } from "../test_support/page_harness.jsx";
import { SnakeGame } from "./SnakeGame.jsx";

const h = create_harness();
const advance = (ms) => act(async () => vi.advanceTimersByTimeAsync(ms));
const press = (key) => act(async () => window.dispatchEvent(new KeyboardEvent("keydown", { key })));
const head_cell = (page) => {
  const cell = page.$(".cell_head").parentElement;
  return { row: Number(cell.dataset.row), col: Number(cell.dataset.col) };
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  h.start();
});
afterEach(() => {
  h.stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("snake page", () => {
  it("steps every 150 ms, steers by the keys, records a game above 0, and stops when left", async () => {
    const added = vi.spyOn(window, "addEventListener");
    const removed = vi.spyOn(window, "removeEventListener");
    const page = h.mount(<SnakeGame />, { user: null });
    expect(page.$$(".snake-cell")).toHaveLength(400);
    expect(page.$$(".cell_apple")).toHaveLength(10);
    expect(head_cell(page)).toEqual({ row: 10, col: 11 });
    expect(page.$(".cell_head").className).toBe("cell_head right");
    await advance(150);
    expect(head_cell(page)).toEqual({ row: 10, col: 12 });
    expect(page.$(".snake-record")).toBeNull();

    // Along the row to an apple's column, then up the column until it is eaten.
    const apple = page.$$(".cell_apple").map((e) => e.parentElement).find((cell) => cell.dataset.row !== "10");
    const column = Number(apple.dataset.col);
    for (let i = 0; i < 20 && head_cell(page).col !== column; i += 1) await advance(150);
    const score = () => Number(page.$(".snake-score").textContent.replace("score: ", ""));
    const before = score();
    await press("W");
    await press("w");
    await advance(150);
    expect(page.$(".cell_head").className).toBe("cell_head up");
    expect(head_cell(page).col).toBe(column);
    for (let i = 0; i < 20 && score() === before; i += 1) await advance(150);
    const eaten = score();
    expect(eaten).toBe(before + 1);
    expect(page.$$(".cell_apple")).toHaveLength(10);

    // Left then down within one period: back into itself, a game over with the record shown.
    await press("ф");
    await press("s");
    await advance(150);
    expect(page.$(".snake-record").textContent).toBe(`record: ${eaten}`);
    expect(page.$(".snake-score").textContent).toBe("score: 0");
    expect(head_cell(page)).toEqual({ row: 10, col: 11 });

    page.unmount();
    expect(vi.getTimerCount()).toBe(0);
    const listener = added.mock.calls.find(([type]) => type === "keydown")[1];
    expect(removed).toHaveBeenCalledWith("keydown", listener);
  });
});
