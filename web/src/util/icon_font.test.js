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
  return { fonts, body: document.body };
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
});
