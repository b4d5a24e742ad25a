// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { watch_icon_font } from "./icon_font.js";

// A face as the page's layout loads it: its status moves on and its `loaded` promise settles,
// and the set sends no event and has long been ready.
function face(family) {
  let settle;
  const entry = { family, status: "unloaded" };
  entry.loaded = new Promise((resolve, reject) => {
    settle = { resolve, reject };
  });
  entry.load_now = () => {
    entry.status = "loaded";
    settle.resolve(entry);
  };
  entry.fail_now = () => {
    entry.status = "error";
    settle.reject(new Error("network"));
  };
  return entry;
}

function fake_document(faces) {
  const fonts = faces.slice();
  fonts.ready = Promise.resolve(fonts);
  fonts.addEventListener = () => {};
  return { fonts, body: document.body, readyState: "complete" };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => document.body.classList.remove("icons-ready"));

describe("watch_icon_font", () => {
  it.each([
    ["the service's icon font", '"Material Symbols Rounded"', "load_now", true],
    ["the local copy behind it", "Velmora Material Symbols Rounded", "load_now", true],
    ["a text font", "Velmora Open Sans", "load_now", false],
    ["an icon font that fails", "Velmora Material Symbols Rounded", "fail_now", false],
  ])("%s loaded by the page's layout after start", async (_, family, outcome, ready) => {
    const font = face(family);
    const doc = fake_document([face("Velmora Open Sans"), font]);
    watch_icon_font(doc);
    await settled();
    expect(document.body.classList.contains("icons-ready")).toBe(false);
    font[outcome]();
    await settled();
    expect(document.body.classList.contains("icons-ready")).toBe(ready);
  });

  it("loads the local face itself once the page has loaded, when no layout asks for it", async () => {
    // The faces are declared by a style sheet that is in only at the window's load, and the page
    // draws every icon as its fallback glyph until the class is set, so nothing else loads them.
    const font = face("Velmora Material Symbols Rounded");
    const fonts = [];
    fonts.ready = Promise.resolve(fonts);
    fonts.addEventListener = () => {};
    const asked = [];
    fonts.load = (spec) => {
      asked.push(spec);
      if (fonts.includes(font)) font.load_now();
      return Promise.resolve(fonts.filter((f) => f.status === "loaded"));
    };
    const listeners = {};
    const doc = {
      fonts,
      body: document.body,
      readyState: "interactive",
      defaultView: { addEventListener: (type, listener) => (listeners[type] = listener) },
    };
    watch_icon_font(doc);
    await settled();
    expect(document.body.classList.contains("icons-ready")).toBe(false);
    fonts.push(font);
    listeners.load();
    await settled();
    expect(asked.at(-1)).toBe('1em "Velmora Material Symbols Rounded"');
    expect(document.body.classList.contains("icons-ready")).toBe(true);
  });
});
