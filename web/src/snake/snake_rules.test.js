import { describe, expect, it } from "vitest";
import {
  APPLE_COUNT,
  BOARD_SIZE,
  cell_colour,
  cell_kind,
  DIRECTIONS,
  end_snake_game,
  eye_rotation,
  new_snake_game,
  random_free_cell,
  start_snake,
  steer,
  step_class,
  step_snake,
} from "./snake_rules.js";

const { up, down, left, right } = DIRECTIONS;
const cells = (...pairs) => pairs.map(([row, col]) => ({ row, col }));
const game = (snake, direction, apples = [], scores = []) => ({ snake: cells(...snake), direction, apples: cells(...apples), scores, won: false });
// A random source that walks the board row by row: cell k is drawn on the k-th pair of calls.
const sequence = () => {
  let call = 0;
  return () => {
    const k = Math.floor(call / 2);
    const value = call % 2 === 0 ? Math.floor(k / BOARD_SIZE) % BOARD_SIZE : k % BOARD_SIZE;
    call += 1;
    return (value + 0.5) / BOARD_SIZE;
  };
};
const head = (g) => g.snake[g.snake.length - 1];

describe("steps", () => {
  it.each([
    ["right across the right edge", [[10, 18], [10, 19]], right, { row: 10, col: 0 }],
    ["left across the left edge", [[10, 1], [10, 0]], left, { row: 10, col: 19 }],
    ["up across the top edge", [[1, 4], [0, 4]], up, { row: 19, col: 4 }],
    ["down across the bottom edge", [[18, 4], [19, 4]], down, { row: 0, col: 4 }],
    ["an ordinary step", [[10, 9], [10, 10], [10, 11]], right, { row: 10, col: 12 }],
  ])("%s", (_, snake, direction, expected) => {
    const next = step_snake(game(snake, direction, [[0, 0]]), sequence());
    expect(head(next)).toEqual(expected);
    expect(next.snake).toHaveLength(snake.length);
    expect(next.scores).toEqual([]);
  });

  it("the head may enter the cell the tail leaves in the same step", () => {
    // A 2 × 2 ring: the head's next cell is the tail's.
    const ring = game([[0, 0], [0, 1], [1, 1], [1, 0]], up, [[5, 5]]);
    const next = step_snake(ring, sequence());
    expect(next.scores).toEqual([]);
    expect(next.snake).toEqual(cells([0, 1], [1, 1], [1, 0], [0, 0]));
  });

  it("eating grows the snake by one and keeps 10 apples, none on the snake", () => {
    const start = game([[10, 9], [10, 10], [10, 11]], right, [[10, 12], [0, 0], [0, 1], [0, 2], [0, 3], [0, 4], [0, 5], [0, 6], [0, 7], [0, 8]]);
    const next = step_snake(start, sequence());
    expect(next.snake).toEqual(cells([10, 9], [10, 10], [10, 11], [10, 12]));
    expect(next.apples).toHaveLength(APPLE_COUNT);
    expect(next.apples.some((a) => a.row === 10 && a.col === 12)).toBe(false);
    const keys = new Set(next.apples.map((a) => `${a.row},${a.col}`));
    expect(keys.size).toBe(APPLE_COUNT);
    for (const cell of next.snake) expect(keys.has(`${cell.row},${cell.col}`)).toBe(false);
  });

  it("running into itself ends the game: score kept, snake and apples anew", () => {
    const long = game([[10, 5], [10, 6], [10, 7], [10, 8], [11, 8], [11, 7]], up);
    const next = step_snake(long, sequence());
    expect(next.scores).toEqual([3]);
    expect(next.snake).toEqual(start_snake());
    expect(next.direction).toEqual(right);
    expect(next.apples).toHaveLength(APPLE_COUNT);
  });

  it("a meal that leaves no free cell ends the game as won", () => {
    // Every cell but the head's next one is snake or apple.
    const snake = [];
    for (let row = 0; row < BOARD_SIZE; row += 1) {
      const cols = Array.from({ length: BOARD_SIZE }, (_, c) => (row % 2 === 0 ? c : BOARD_SIZE - 1 - c));
      for (const col of cols) snake.push({ row, col });
    }
    const body = snake.slice(0, BOARD_SIZE * BOARD_SIZE - APPLE_COUNT);
    const apples = snake.slice(BOARD_SIZE * BOARD_SIZE - APPLE_COUNT);
    // The last row runs right to left, so the head's next cell, an apple, is further left.
    const full = { snake: body, direction: left, apples, scores: [], won: false };
    expect(random_free_cell([...body, apples[0]], apples.slice(1))).toBeNull();
    const next = step_snake(full, sequence());
    expect(next.won).toBe(true);
    expect(next.scores).toEqual([body.length + 1 - 3]);
    expect(next.snake).toEqual(start_snake());
  });
});

describe("keys", () => {
  it.each([
    ["ArrowUp", right, up],
    ["w", right, up],
    ["ц", right, up],
    ["ArrowDown", left, down],
    ["s", right, down],
    ["ы", right, down],
    ["ArrowLeft", up, left],
    ["a", down, left],
    ["ф", up, left],
    ["ArrowRight", up, right],
    ["d", down, right],
    ["в", up, right],
    ["ArrowLeft (opposite)", right, right],
    ["a (opposite)", right, right],
    ["s (opposite)", up, up],
    ["W (capital)", right, right],
    ["Ц (capital)", right, right],
    ["ш (another layout)", right, right],
    ["Enter", right, right],
  ])("%s while moving %j", (label, from, expected) => {
    expect(steer(from, label.split(" ")[0])).toEqual(expected);
  });

  it("two keys in one period both count: up then left while moving right turns back into itself", () => {
    const start = game([[10, 8], [10, 9], [10, 10], [10, 11]], right);
    const turned = { ...start, direction: steer(steer(start.direction, "ArrowUp"), "ArrowLeft") };
    expect(turned.direction).toEqual(left);
    const next = step_snake(turned, sequence());
    expect(next.scores).toEqual([1]);
    expect(next.snake).toEqual(start_snake());
  });
});

describe("drawing rules", () => {
  const snake = cells([10, 9], [10, 10], [10, 11]);
  it.each([
    [0, 0, "apple"],
    [10, 11, "head"],
    [10, 9, "body"],
    [5, 5, null],
  ])("cell (%s, %s) is %s", (row, col, kind) => {
    expect(cell_kind(row, col, [...snake, { row: 0, col: 0 }], snake[2], cells([0, 0]))).toBe(kind);
  });

  it.each([
    [0, 0, "#333"],
    [0, 1, "#373737"],
    [3, 5, "#333"],
  ])("colour of (%s, %s)", (row, col, colour) => expect(cell_colour(row, col)).toBe(colour));

  it.each([
    [left, 90],
    [right, -90],
    [up, 180],
    [down, 0],
  ])("eyes for %j turn %s°", (direction, degrees) => expect(eye_rotation(direction)).toBe(degrees));

  it.each([
    [[10, 10], [11, 10], "down"],
    [[10, 10], [9, 10], "up"],
    [[10, 10], [10, 11], "right"],
    [[10, 10], [10, 9], "left"],
    [[10, 19], [10, 0], ""],
  ])("step %j → %j has class %j", (from, to, name) => {
    expect(step_class({ row: from[0], col: from[1] }, { row: to[0], col: to[1] })).toBe(name);
  });

  it("a new game has 10 apples off the snake and end_snake_game keeps every score", () => {
    const first = new_snake_game();
    expect(first.apples).toHaveLength(APPLE_COUNT);
    const ended = end_snake_game({ ...first, snake: cells([0, 0], [0, 1], [0, 2], [0, 3], [0, 4]), scores: [1] });
    expect(ended.scores).toEqual([1, 2]);
    expect(ended.snake).toEqual(start_snake());
  });
});
