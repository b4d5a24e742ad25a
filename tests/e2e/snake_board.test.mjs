// The snake's board at several window heights: 90vh comes to a fraction of a pixel at most of
// them (652.5 px at 725, 720.9 px at 801), and the board must still be 20 lines of 20 square
// cells inside the field, with the head steered by the arrow keys.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { appPool } from "./lib/app.mjs";
import { ensureEmulator } from "./lib/emulator.mjs";
import { clickText, setWindowSize, signIn, waitForSelector } from "./catalogue_support.mjs";

const WAIT = 30000;

// Where each cell is drawn, grouped into the lines it forms on screen.
const boardLayout = (app) =>
  app.evaluate(`const field = document.querySelector(".snake-field").getBoundingClientRect();
    const lines = [];
    let inside = true;
    let square = true;
    const size = field.height / 20;
    for (const cell of document.querySelectorAll(".snake-field .snake-cell")) {
      const r = cell.getBoundingClientRect();
      const line = lines.find((l) => Math.abs(l.top - r.top) < 0.5);
      if (line) line.cells += 1;
      else lines.push({ top: r.top, cells: 1 });
      if (r.left < field.left - 0.01 || r.right > field.right + 0.01 ||
          r.top < field.top - 0.01 || r.bottom > field.bottom + 0.01) inside = false;
      if (Math.abs(r.width - size) > 0.05 || Math.abs(r.height - size) > 0.05) square = false;
    }
    return { lines: lines.map((l) => l.cells), inside, square, width: field.width, height: field.height,
             viewport: window.innerHeight };`);

const headCell = (app) =>
  app.evaluate(`const head = document.querySelector(".cell_head");
    return head ? { row: Number(head.parentElement.dataset.row), col: Number(head.parentElement.dataset.col),
                    heading: head.className.replace("cell_head", "").trim() } : null;`);

// A turn across the current heading, so that the key is never the ignored opposite.
const TURNS = {
  right: [Key.ARROW_UP, "up", "row", -1],
  left: [Key.ARROW_DOWN, "down", "row", 1],
  up: [Key.ARROW_LEFT, "left", "col", -1],
  down: [Key.ARROW_RIGHT, "right", "col", 1],
};

describe("the snake's board at every window height", () => {
  let emulator;
  let app;
  const pool = appPool();

  before(async () => {
    emulator = await ensureEmulator();
    app = await pool.launch();
    await signIn(app);
    await clickText(app, ".navigation-label", "Главная");
    await waitForSelector(app, ".user-block-username", WAIT);
    await app.evaluate("document.querySelector('.user-block-username').click()");
    await waitForSelector(app, ".profile-page .profile-info-row", WAIT);
    await app.evaluate("document.querySelector('.profile-info-row').click()");
    await waitForSelector(app, ".snake-game .cell_head", WAIT);
  });
  after(async () => {
    await pool.stopAll();
    await emulator?.stop?.();
  });

  for (const height of [725, 801, 1000]) {
    test(`${height} px high: 20 cells a line, all inside the field, and the arrows steer`, async () => {
      await setWindowSize(app, 1280, height);
      const layout = await boardLayout(app);
      assert.equal(layout.viewport, height);
      assert.ok(Math.abs(layout.height - 0.9 * height) < 0.05 && Math.abs(layout.width - layout.height) < 0.05, JSON.stringify(layout));
      assert.deepEqual(layout.lines, Array(20).fill(20), "20 lines of 20 cells");
      assert.ok(layout.inside, "every cell inside the field");
      assert.ok(layout.square, "every cell a square of a twentieth of the field");

      const before = await headCell(app);
      const [key, heading, axis, step] = TURNS[before.heading || "right"];
      await app.driver.actions().sendKeys(key).perform();
      const turned = await app.waitFor(async () => {
        const head = await headCell(app);
        return head?.heading === heading ? head : null;
      }, { what: `the head turned ${heading}`, timeout: WAIT });
      const other = axis === "row" ? "col" : "row";
      await app.waitFor(async () => {
        const head = await headCell(app);
        const moved = ((((head[axis] - turned[axis]) * step) % 20) + 20) % 20;
        return head.heading === heading && head[other] === turned[other] && moved >= 1 && moved < 10;
      }, { what: `the head moving ${heading}`, timeout: WAIT });
      await app.evaluateAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
      await app.screenshot(`snake-board-${height}`);
    });
  }
});
