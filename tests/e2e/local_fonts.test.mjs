// The page offline: the web-font service cannot be reached here, so text and icons must come from
// the local copies behind the service's families. On the sign-in, home and player pages the text
// is drawn in Open Sans (its Latin and Cyrillic faces), not the serif fallback, and every icon the
// page shows is one glyph of the icon font's cut, its ligature intact.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { appPool } from "./lib/app.mjs";
import { formShown, submitPasswordForm } from "./lib/sign_in.mjs";
import { EPISODE_ROW, ensureEmulator, openAnime, showControls, waitForPlayback, waitForSelector } from "./player_support.mjs";

const WAIT = 30000;

// Two frames after the last change, once every face in use has loaded.
async function shot(app, name) {
  await app.evaluateAsync(`const done = arguments[0];
    document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`);
  return app.screenshot(name);
}

// What the fonts of the page come to: the faces the page has loaded (by family, with the
// characters each covers), how the body's font stack measures against Open Sans and serif, and
// each icon name shown measured in the icon font (a ligature is one glyph, 1 em wide; spelled out
// in letters it is several).
const fontReport = (app) =>
  app.evaluateAsync(`const done = arguments[0];
    (async () => {
      await document.fonts.ready;
      const covers = (range, code) => range.split(",").some((part) => {
        const [from, to = from] = part.trim().replace(/^U\\+/i, "").split("-").map((h) => parseInt(h, 16));
        return code >= from && code <= to;
      });
      const faces = {};
      for (const face of document.fonts) {
        if (face.status !== "loaded") continue;
        const family = face.family.replace(/["']/g, "");
        (faces[family] ??= []).push({ weight: face.weight, latin: covers(face.unicodeRange, 0x61),
                                      cyrillic: covers(face.unicodeRange, 0x416) });
      }
      const sample = "Вход Velmora";
      const names = [...new Set([...document.querySelectorAll(".material-symbols-rounded")]
        .map((icon) => icon.textContent.trim()))];
      await document.fonts.load('20px "Velmora Open Sans"', sample);
      await document.fonts.load('100px "Velmora Material Symbols Rounded"', names.join(" "));
      const context = document.createElement("canvas").getContext("2d");
      const width = (font, text) => { context.font = font; return context.measureText(text).width; };
      const stack = getComputedStyle(document.body).fontFamily;
      done({
        faces,
        stack,
        text: { page: width("20px " + stack, sample), open_sans: width('20px "Velmora Open Sans"', sample),
                serif: width("20px serif", sample) },
        icons: names.map((name) => [name, width('100px "Velmora Material Symbols Rounded"', name)]),
        icons_ready: document.body.classList.contains("icons-ready"),
      });
    })().catch((error) => done({ error: String(error) }));`);

function assertDrawnLocally(report, { icons = true, latin = true } = {}) {
  assert.equal(report.error, undefined, report.error);
  const faces = report.faces["Velmora Open Sans"] ?? [];
  const seen = JSON.stringify(report.faces);
  assert.ok(faces.some((face) => face.cyrillic), `the page's Cyrillic text in Open Sans: ${seen}`);
  if (latin) assert.ok(faces.some((face) => face.latin), `the page's Latin text in Open Sans: ${seen}`);
  assert.ok(Math.abs(report.text.page - report.text.open_sans) < 0.01, `the body's fonts come to Open Sans: ${JSON.stringify(report)}`);
  assert.ok(Math.abs(report.text.page - report.text.serif) > 1, "not to serif");
  if (!icons) return;
  assert.ok(report.icons.length > 0, "the page shows icons");
  const spelled = report.icons.filter(([, width]) => Math.abs(width - 100) > 0.5);
  assert.deepEqual(spelled, [], "every icon one glyph of the icon font");
  assert.ok(report.icons_ready, "the icons shown as icons, not as their fallback glyphs");
}

describe("the page's fonts offline", () => {
  let emulator;
  let app;
  const pool = appPool();

  before(async () => {
    emulator = await ensureEmulator();
    app = await pool.launch();
  });
  after(async () => {
    await pool.stopAll();
    await emulator?.stop?.();
  });

  test("the sign-in page", async () => {
    await formShown(app);
    await shot(app, "fonts-offline-sign-in");
    const report = await fontReport(app);
    assert.equal(report.faces["Open Sans"], undefined, "the service is out of reach here");
    assertDrawnLocally(report, { icons: false, latin: false });
  });

  test("the home page", async () => {
    await submitPasswordForm(app, "demo", "demo12345");
    await waitForSelector(app, ".navigation", WAIT);
    await waitForSelector(app, ".index-top-block", WAIT);
    await waitForSelector(app, ".index-block-content-element", WAIT);
    await shot(app, "fonts-offline-home");
    assertDrawnLocally(await fontReport(app));
  });

  test("the player page", async () => {
    await openAnime(app);
    await app.evaluate("document.querySelectorAll(arguments[0])[0].click();", EPISODE_ROW);
    await waitForPlayback(app, { by: 1 });
    await showControls(app);
    await shot(app, "fonts-offline-player");
    assertDrawnLocally(await fontReport(app));
  });
});
