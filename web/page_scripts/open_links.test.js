import { describe, expect, it } from "vitest";
import { fakeIpcBridge, runPageScript } from "./test_support/page_window.js";

describe("links to other origins", () => {
  it("open in the default handler when they ask for a new window", () => {
    const open = (url) => [{ cmd: "plugin:opener|open_url", args: { url } }];
    const cases = [
      ['<a href="https://example.com/a" target="_blank">x</a>', {}, open("https://example.com/a")],
      ['<a href="https://example.com/a">x</a>', { ctrlKey: true }, open("https://example.com/a")],
      ['<a href="https://example.com/a">x</a>', { shiftKey: true }, open("https://example.com/a")],
      ['<a href="mailto:team@example.com" target="_blank">x</a>', {}, open("mailto:team@example.com")],
      ['<a href="tel:+123" target="_blank">x</a>', {}, open("tel:+123")],
      ['<a href="https://example.com/a">x</a>', {}, []],
      ['<a href="/library" target="_blank">x</a>', {}, []],
      ['<a href="javascript:alert(1)" target="_blank">x</a>', {}, []],
      ['<a href="file:///etc/passwd" target="_blank">x</a>', {}, []],
      ['<a href="https://example.com/a" target="_blank">x</a>', { button: 1 }, []],
      ['<a href="https://example.com/a" target="_blank">x</a>', { altKey: true }, []],
    ];
    for (const [html, init, expected] of cases) {
      const bridge = fakeIpcBridge();
      const window = runPageScript("open_links.js", {}, { prepare: bridge.install });
      window.document.body.innerHTML = html.replace(">x<", "><span>x</span><");
      const inner = window.document.querySelector("a span");
      const click = new window.MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init });
      const allowed = inner.dispatchEvent(click);
      expect(bridge.calls, `${html} ${JSON.stringify(init)}`).toEqual(expected);
      expect(allowed, html).toBe(expected.length === 0);
    }
  });

  it("leave a click the page already handled alone", () => {
    const bridge = fakeIpcBridge();
    const window = runPageScript("open_links.js", {}, { prepare: bridge.install });
    window.document.body.innerHTML = '<a href="https://example.com/" target="_blank">x</a>';
    const anchor = window.document.querySelector("a");
    window.document.addEventListener("click", (event) => event.preventDefault(), { capture: true });
    anchor.dispatchEvent(new window.MouseEvent("click", { bubbles: true, cancelable: true }));
    expect(bridge.calls).toEqual([]);
  });
});
