import { describe, expect, it } from "vitest";
import { fakeIpcBridge, runPageScript } from "./test_support/page_window.js";

const ATTRIBUTE = "data-velmora-drag-region";

function titleBar() {
  const bridge = fakeIpcBridge("main");
  const window = runPageScript("window_drag.js", { dragAttribute: ATTRIBUTE }, { prepare: bridge.install });
  const { document } = window;
  document.body.innerHTML = `<header ${ATTRIBUTE}><span id="title">Velmora</span><button id="close">x</button></header><main id="page"></main>`;
  const at = (id) => document.getElementById(id);
  const mouse = (type, target, init) =>
    target.dispatchEvent(new window.MouseEvent(type, { bubbles: true, cancelable: true, button: 0, ...init }));
  return { bridge, at, mouse };
}

const drag = { cmd: "plugin:window|start_dragging", args: { label: "main" } };
const maximize = { cmd: "plugin:window|internal_toggle_maximize", args: { label: "main" } };

describe("the title bar's drag region", () => {
  it("moves the window once the held pointer moves, and toggles maximisation on a double click", () => {
    const cases = [
      ["a press and a move of three pixels", "title", [["mousedown", { detail: 1, screenX: 10, screenY: 10 }], ["mousemove", { buttons: 1, screenX: 12, screenY: 11 }]], [drag]],
      ["a move under three pixels", "title", [["mousedown", { detail: 1, screenX: 10, screenY: 10 }], ["mousemove", { buttons: 1, screenX: 11, screenY: 11 }]], []],
      ["a move after the button was let go", "title", [["mousedown", { detail: 1, screenX: 10, screenY: 10 }], ["mouseup", {}], ["mousemove", { buttons: 1, screenX: 40, screenY: 40 }]], []],
      ["a move with the button no longer held", "title", [["mousedown", { detail: 1, screenX: 10, screenY: 10 }], ["mousemove", { buttons: 0, screenX: 40, screenY: 40 }], ["mousemove", { buttons: 1, screenX: 80, screenY: 80 }]], []],
      ["a double click", "title", [["mousedown", { detail: 1 }], ["mousedown", { detail: 2 }], ["mousemove", { buttons: 1, screenX: 40, screenY: 40 }]], [maximize]],
      ["a press on a control in the bar", "close", [["mousedown", { detail: 2 }], ["mousemove", { buttons: 1, screenX: 40, screenY: 40 }]], []],
      ["a press outside the bar", "page", [["mousedown", { detail: 2 }], ["mousemove", { buttons: 1, screenX: 40, screenY: 40 }]], []],
      ["a right-button press", "title", [["mousedown", { button: 2, detail: 2 }]], []],
    ];
    for (const [name, target, events, expected] of cases) {
      const { bridge, at, mouse } = titleBar();
      for (const [type, init] of events) mouse(type, at(target), init);
      expect(bridge.calls, name).toEqual(expected);
    }
  });

  it("keeps the page from selecting text where a drag starts, and leaves controls their clicks", () => {
    const { at, mouse } = titleBar();
    expect(mouse("mousedown", at("title"), { detail: 1 })).toBe(false);
    expect(mouse("mousedown", at("close"), { detail: 1 })).toBe(true);
  });
});
