// @vitest-environment jsdom
import React, { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { page_root } from "../test_support/render_page.jsx";
import { create_store } from "../store/create_store.js";
import { pressable } from "./pressable.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let page;
afterEach(() => page?.unmount());

// A row that acts on a press and holds a button of its own, as the episode rows do.
async function row({ reachable } = {}) {
  const on_row = vi.fn();
  const on_inner = vi.fn();
  page = page_root();
  await page.render(
    create_store(),
    <div className="row" {...pressable(on_row, reachable)}>
      <span className="text">Серия</span>
      <button type="button" className="inner" onClick={on_inner}>
        Ещё
      </button>
    </div>,
  );
  return { on_row, on_inner, $: (selector) => page.container.querySelector(selector) };
}

const key_down = (element, init) => {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => element.dispatchEvent(event));
  return event;
};

describe("pressable", () => {
  it("is a Tab stop with a button's role, and a click acts", async () => {
    const { on_row, $ } = await row();
    expect($(".row").tabIndex).toBe(0);
    expect($(".row").getAttribute("role")).toBe("button");
    $(".row").focus();
    expect(document.activeElement).toBe($(".row"));
    act(() => $(".row").click());
    expect(on_row).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["Enter", {}, 1],
    [" ", {}, 1],
    ["Enter", { repeat: true }, 0],
    ["Enter", { ctrlKey: true }, 0],
    [" ", { altKey: true }, 0],
    ["a", {}, 0],
    ["Tab", {}, 0],
    ["Escape", {}, 0],
  ])("key %j %j acts %i times", async (key, extra, times) => {
    const { on_row, $ } = await row();
    const event = key_down($(".row"), { key, ...extra });
    expect(on_row).toHaveBeenCalledTimes(times);
    // A key that acts is used up: Space does not scroll the page under the row.
    expect(event.defaultPrevented).toBe(times === 1);
  });

  it("leaves the keys of a control inside to that control", async () => {
    const { on_row, $ } = await row();
    for (const key of ["Enter", " "]) key_down($(".inner"), { key });
    key_down($(".text"), { key: "Enter" });
    expect(on_row).not.toHaveBeenCalled();
  });

  it("is no Tab stop while not shown, and one again once shown", async () => {
    const { $ } = await row({ reachable: false });
    expect($(".row").tabIndex).toBe(-1);
    await page.render(create_store(), <div className="row" {...pressable(() => {}, true)} />);
    expect($(".row").tabIndex).toBe(0);
  });
});
