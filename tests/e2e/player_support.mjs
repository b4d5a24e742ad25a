// Shared steps of the player's end-to-end tests and benchmark: the emulator, signing in,
// opening an anime through a deep link and an episode from its page, reading the video element.
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { runSecondInstance } from "./lib/app.mjs";
export { CONTROL, control, ensureEmulator } from "./lib/emulator.mjs";
import { control } from "./lib/emulator.mjs";
import { submitPasswordForm } from "./lib/sign_in.mjs";

export const FMA = 5114; // 64 episodes; AniDUB 360/720/1080/2160, Crunchyroll.Subtitles 1080

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const requests = (query) => control(`/requests?${new URLSearchParams(query)}`);

export const exists = (app, selector) =>
  app.evaluate("return !!document.querySelector(arguments[0])", selector);
export const waitForSelector = (app, selector, timeout = 20000) =>
  app.waitFor(() => exists(app, selector), { what: selector, timeout });

// Clicks through the page's own handler: the player's controls fade out during playback, and a
// faded control is not "interactable" for WebDriver.
export async function clickText(app, selector, text) {
  const done = await app.evaluate(
    `const [selector, text] = arguments;
     const element = [...document.querySelectorAll(selector)]
       .find((e) => e.textContent.trim().endsWith(text));
     if (!element) return false;
     element.click();
     return true;`,
    selector,
    text,
  );
  assert.ok(done, `no ${selector} with text ${text}`);
}

export async function clickSelector(app, selector) {
  const done = await app.evaluate(
    "const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true;",
    selector,
  );
  assert.ok(done, `no ${selector}`);
}

// A seeded account that other suites leave alone, so its saves and socket frames are ours.
export const PLAYER_USER = { username: "nana", password: "velmora123" };

export async function signIn(app, { username, password } = PLAYER_USER) {
  await captureConsole(app);
  await captureTraffic(app);
  await submitPasswordForm(app, username, password);
  await waitForSelector(app, ".navigation", 30000);
}

// The anime page through a deep link handed over by a second start, as a browser link would.
export async function openAnime(app, id = FMA) {
  const second = await runSecondInstance(app, { args: [`velm://anime?id=${id}`] });
  assert.equal(second.code, 0, second.stderr);
  await waitForSelector(app, ".immersive-list-anime-page-episodes-episode", 30000);
}

export const EPISODE_ROW = ".immersive-list-anime-page-episodes-episode";

export const videoState = (app) =>
  app.evaluate(`const v = document.querySelector("video.video_container_video");
    return v ? { time: v.currentTime, duration: v.duration, paused: v.paused, volume: v.volume,
                 ready: v.readyState, seeking: v.seeking, error: v.error && v.error.code } : null;`);

// Keeps the page's console lines, so a failed wait can tell what the player said.
export const captureConsole = (app) =>
  app.evaluate(`if (!window.__console) {
    window.__console = [];
    for (const level of ["log", "warn"]) {
      const original = console[level];
      console[level] = (...args) => {
        window.__console.push(args.map((a) => { try { return typeof a === "string" ? a : JSON.stringify(a); }
          catch { return String(a); } }).join(" "));
        if (window.__console.length > 200) window.__console.shift();
        original(...args);
      };
    }
  }`);

// Keeps what the page itself sends over HTTP: every XMLHttpRequest (the API client's and the
// engine's). The emulator's request log is shared with other test runs, which may reset it at
// any time; this record is the page's alone.
export const captureTraffic = (app) =>
  app.evaluate(`if (!window.__sent) {
    window.__sent = [];
    const open = XMLHttpRequest.prototype.open;
    const send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.open = function (method, url, ...rest) {
      this.__record = { kind: "http", method, url: String(url), at: performance.now() };
      return open.call(this, method, url, ...rest);
    };
    XMLHttpRequest.prototype.send = function (body) {
      if (this.__record) {
        this.__record.body = typeof body === "string" ? body : null;
        this.__record.at = performance.now();
        this.addEventListener("loadend", () => { this.__record.status = this.status; });
        window.__sent.push(this.__record);
      }
      return send.call(this, body);
    };
  }`);

export const sentByPage = async (app, { contains = "", method } = {}) =>
  ((await app.evaluate("return window.__sent || []")) ?? []).filter(
    (r) => r.url.includes(contains) && (!method || r.method.toUpperCase() === method),
  );

export const consoleLines = async (app) =>
  ((await app.evaluate("return window.__console || []")) ?? []).filter(
    (line) => !/^(Данные сохранены|Ошибка загрузки: Файл не найден)/.test(line),
  );

// Waits until the element has played on from where it was by at least `by` seconds.
export async function waitForPlayback(app, { by = 1, timeout = 30000 } = {}) {
  const start = (await app.waitFor(() => videoState(app), { what: "the video element" })).time;
  let last;
  try {
    return await app.waitFor(
      async () => {
        last = await videoState(app);
        return last && last.time >= start + by && !last.paused ? last : null;
      },
      { what: `playback to advance ${by} s from ${start}`, timeout },
    );
  } catch (error) {
    const lines = await consoleLines(app).catch(() => []);
    error.message += `; last state ${JSON.stringify(last)}; message ${JSON.stringify(
      await playerMessage(app).catch(() => null),
    )}; console:\n${lines.slice(-15).join("\n")}`;
    throw error;
  }
}

export const playerMessage = (app) =>
  app.evaluate("return document.querySelector('.player_alert')?.textContent ?? null");

// Moves the mouse over the video so the controls show.
export async function showControls(app) {
  const area = await app.driver.findElement(By.css(".video_container_play_space3"));
  await app.driver.actions().move({ origin: area, x: 20, y: -40 }).perform();
  await app.driver.actions().move({ origin: area, x: 30, y: -60 }).perform();
}
