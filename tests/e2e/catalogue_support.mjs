// Shared steps of the catalogue pages' end-to-end tests: the emulator's control API, signing in,
// moving between pages, window sizes, and a page-side layout check.
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
export { CONTROL, control, ensureEmulator } from "./lib/emulator.mjs";
import { control } from "./lib/emulator.mjs";
import { submitPasswordForm } from "./lib/sign_in.mjs";

export const requests = (query) => control(`/requests?${new URLSearchParams(query)}`);


export const exists = (app, selector) =>
  app.evaluate("return !!document.querySelector(arguments[0])", selector);

export const waitForSelector = (app, selector, timeout = 20000) =>
  app.waitFor(() => exists(app, selector), { what: selector, timeout });

// Waits until the page stands still: every finite animation and transition has finished, every
// image has loaded, and a frame has been painted since.
export const settled = (app) =>
  app.waitFor(
    () =>
      app.evaluateAsync(`const done = arguments[0];
        const moving = document.getAnimations().some((a) =>
          a.playState === "running" && a.effect?.getComputedTiming().endTime !== Infinity);
        const loading = [...document.images].some((image) => !image.complete);
        if (moving || loading) done(false);
        else requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`),
    { what: "the page to settle", timeout: 30000 },
  );

export const texts = (app, selector) =>
  app.evaluate(
    "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)",
    selector,
  );

export const waitForTexts = (app, selector, predicate, what = selector, timeout = 20000) =>
  app.waitFor(
    async () => {
      const found = await texts(app, selector);
      return predicate(found) ? found : false;
    },
    { what, timeout },
  );

// Clicks the first element of the selector whose text is exactly the given one.
export async function clickText(app, selector, text) {
  const clicked = await app.evaluate(
    `const [selector, text] = arguments;
     const element = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
     if (!element) return false;
     element.click();
     return true;`,
    selector,
    text,
  );
  assert.ok(clicked, `no ${selector} with the text ${text}`);
}

export async function click(app, selector) {
  await waitForSelector(app, selector);
  await app.driver.findElement(By.css(selector)).click();
}

export async function signIn(app, username = "demo", password = "demo12345") {
  await submitPasswordForm(app, username, password);
  await waitForSelector(app, ".navigation", 30000);
}

// The sidebar's buttons: "Поиск", "Главная", "Библиотека", "Друзья".
export async function openFromSidebar(app, label, pageSelector) {
  await clickText(app, ".navigation-label", label);
  await waitForSelector(app, pageSelector);
}

export async function setWindowSize(app, width, height) {
  await app.driver.manage().window().setRect({ width, height });
  await app.waitFor(
    () => app.evaluate("return window.innerWidth === arguments[0] && window.innerHeight === arguments[1]", width, height),
    { what: `a ${width}×${height} window` },
  );
}

export async function setTheme(app, theme) {
  const current = await app.evaluate("return document.documentElement.className");
  if (current === `theme-${theme}`) return;
  // The home page's switch flips the theme; other pages follow it.
  await clickText(app, ".navigation-label", "Главная");
  await waitForSelector(app, ".theme-switch");
  await app.evaluate("document.querySelector('.theme-switch').click()");
  await app.waitFor(
    () => app.evaluate("return localStorage.getItem('theme') === arguments[0]", theme),
    { what: `the ${theme} theme` },
  );
}

// Finds, inside the page area (sidebar excluded): horizontal scroll bars, text cut by a box that
// hides its overflow (unless the element cuts it on purpose with an ellipsis or a line clamp), text
// hidden under another element (a floating panel such as a menu may cover the page on purpose),
// and visible texts that overlap one another.
export const LAYOUT_CHECK = `
const root = document.querySelector(".page");
const problems = [];
const describe = (el) => {
  const cls = typeof el.className === "string" && el.className ? "." + el.className.trim().split(/\\s+/).join(".") : "";
  return el.tagName.toLowerCase() + cls;
};
if (document.documentElement.scrollWidth > window.innerWidth) problems.push("the document scrolls sideways");
if (!root) return problems;
const in_sidebar = (el) => !!el.closest(".navigation");
for (const el of root.querySelectorAll("*")) {
  if (in_sidebar(el)) continue;
  const cs = getComputedStyle(el);
  if ((cs.overflowX === "auto" || cs.overflowX === "scroll") && el.scrollWidth > el.clientWidth + 1) {
    problems.push("horizontal scroll bar in " + describe(el) + " (" + el.scrollWidth + " > " + el.clientWidth + ")");
  }
}
const invisible = (el) => {
  for (let e = el; e && e !== document.body; e = e.parentElement) {
    const cs = getComputedStyle(e);
    if (cs.display === "none" || cs.visibility === "hidden" || Number(cs.opacity) === 0) return true;
  }
  return false;
};
const cuts_on_purpose = (el) => {
  const cs = getComputedStyle(el);
  return cs.textOverflow === "ellipsis" || (cs.webkitLineClamp && cs.webkitLineClamp !== "none");
};
const floating_panel = (el) => {
  for (let e = el; e && e !== root; e = e.parentElement) {
    const cs = getComputedStyle(e);
    const opaque = cs.backgroundColor !== "rgba(0, 0, 0, 0)" && cs.backgroundColor !== "transparent";
    if ((cs.position === "fixed" || cs.position === "absolute") && opaque && Number(cs.zIndex) > 0) return e;
  }
  return null;
};
const pieces = [];
const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  if (!node.textContent.trim()) continue;
  const el = node.parentElement;
  // Icons are ligatures of the icon font (or its fallback glyphs), not text.
  if (in_sidebar(el) || invisible(el) || el.closest(".material-symbols-rounded")) continue;
  const range = document.createRange();
  range.selectNodeContents(node);
  for (const full of range.getClientRects()) {
    if (full.width < 1 || full.height < 1) continue;
    // What shows of the text: its box cut by every ancestor that hides its overflow.
    const rect = { left: full.left, top: full.top, right: full.right, bottom: full.bottom };
    pieces.push({ el, rect, text: node.textContent.trim().slice(0, 40) });
    let on_purpose = false;
    // Boxes that hide overflow clip only what their box contains: a fixed element escapes every
    // ancestor, an absolute one the static ancestors up to its positioned one.
    let escaping = false;
    const scrolls = (v) => v === "auto" || v === "scroll";
    for (let e = el; e && e !== document.documentElement; e = e.parentElement) {
      if (cuts_on_purpose(e)) on_purpose = true;
      const cs = getComputedStyle(e);
      const passes_by = e !== el && escaping && cs.position === "static";
      let cut_wrongly = false;
      if (!passes_by) {
        escaping = false;
        if (!(cs.overflowX === "visible" && cs.overflowY === "visible")) {
          const box = e.getBoundingClientRect();
          const out_x = rect.left < box.left - 1 || rect.right > box.right + 1;
          const out_y = rect.top < box.top - 1 || rect.bottom > box.bottom + 1;
          if (out_x || out_y) {
            rect.left = Math.max(rect.left, box.left);
            rect.right = Math.min(rect.right, box.right);
            rect.top = Math.max(rect.top, box.top);
            rect.bottom = Math.min(rect.bottom, box.bottom);
            // Scrolled partly or wholly out of view is fine; cut sideways or by a closed box is not.
            cut_wrongly = !on_purpose && !(out_y && !out_x && scrolls(cs.overflowY));
          }
        }
      }
      if (cut_wrongly) {
        problems.push("text cut by " + describe(e) + ": " + JSON.stringify(node.textContent.trim().slice(0, 40)));
        break;
      }
      if (cs.position === "fixed") break;
      if (cs.position === "absolute") escaping = true;
    }
  }
}
const overlap = (a, b) =>
  Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1;
// What is drawn on top at a point: the first element of the stack there that can hide what lies
// beneath (not invisible, not see-through). Hit testing is opened to every element for this.
const all_hits = document.createElement("style");
all_hits.textContent = "* { pointer-events: auto !important; }";
document.head.append(all_hits);
const see_through = (e) => {
  const cs = getComputedStyle(e);
  const clear = cs.backgroundColor === "rgba(0, 0, 0, 0)" || cs.backgroundColor === "transparent";
  const own_text = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
  return clear && cs.backgroundImage === "none" && !own_text && e.tagName !== "IMG";
};
const top_at = (x, y) => document.elementsFromPoint(x, y).find((e) => !invisible(e) && !see_through(e));
const view = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
const shown = [];
for (const p of pieces) {
  if (!overlap(p.rect, view)) continue;
  const x = (Math.max(p.rect.left, 0) + Math.min(p.rect.right, view.right)) / 2;
  const y = (Math.max(p.rect.top, 0) + Math.min(p.rect.bottom, view.bottom)) / 2;
  const top = top_at(x, y);
  if (!top || top === p.el || top.contains(p.el) || p.el.contains(top)) {
    shown.push(p);
    continue;
  }
  // A floating panel (a menu, a dialog, the filter panel) may cover the page on purpose.
  if (floating_panel(top) && floating_panel(top) !== floating_panel(p.el)) continue;
  problems.push("text " + JSON.stringify(p.text) + " hidden under " + describe(top));
}
for (let i = 0; i < shown.length; i += 1) {
  for (let j = i + 1; j < shown.length; j += 1) {
    const a = shown[i];
    const b = shown[j];
    if (a.el === b.el || a.el.contains(b.el) || b.el.contains(a.el)) continue;
    if (!overlap(a.rect, b.rect)) continue;
    // Where a floating panel lies over the other text, only the panel shows.
    const x = (Math.max(a.rect.left, b.rect.left) + Math.min(a.rect.right, b.rect.right)) / 2;
    const y = (Math.max(a.rect.top, b.rect.top) + Math.min(a.rect.bottom, b.rect.bottom)) / 2;
    const panel = floating_panel(top_at(x, y) ?? root);
    if (panel && panel !== floating_panel(a.el) !== (panel !== floating_panel(b.el))) continue;
    problems.push("texts overlap: " + JSON.stringify(a.text) + " and " + JSON.stringify(b.text));
  }
}
all_hits.remove();
return [...new Set(problems)];
`;

export async function assertCleanLayout(app, what) {
  const problems = await app.evaluate(LAYOUT_CHECK);
  assert.deepEqual(problems, [], `${what}: ${problems.join("; ")}`);
}
