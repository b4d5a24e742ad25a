// The snake game's rules as plain functions over a game record:
// { snake: cells from tail to head, direction, apples, scores, won }.

export const BOARD_SIZE = 20;
export const APPLE_COUNT = 10;
export const STEP_MS = 150;

export const DIRECTIONS = {
  up: { row: -1, col: 0 },
  down: { row: 1, col: 0 },
  left: { row: 0, col: -1 },
  right: { row: 0, col: 1 },
};

// Key values only: capitals and other layouts do not steer. The Cyrillic letters sit on the
// W, S, A and D keys of the Russian layout.
export const KEY_DIRECTIONS = {
  ArrowUp: "up",
  w: "up",
  ц: "up",
  ArrowDown: "down",
  s: "down",
  ы: "down",
  ArrowLeft: "left",
  a: "left",
  ф: "left",
  ArrowRight: "right",
  d: "right",
  в: "right",
};

export const start_snake = () => [
  { row: 10, col: 9 },
  { row: 10, col: 10 },
  { row: 10, col: 11 },
];

export const same_cell = (a, b) => a.row === b.row && a.col === b.col;
const on_list = (list, cell) => list.some((entry) => same_cell(entry, cell));
const wrap = (value) => ((value % BOARD_SIZE) + BOARD_SIZE) % BOARD_SIZE;

// A random cell on neither list; null when there is none left.
export function random_free_cell(snake, apples, random = Math.random) {
  const taken = new Set([...snake, ...apples].map((cell) => cell.row * BOARD_SIZE + cell.col));
  if (taken.size >= BOARD_SIZE * BOARD_SIZE) return null;
  for (;;) {
    const cell = { row: Math.floor(random() * BOARD_SIZE), col: Math.floor(random() * BOARD_SIZE) };
    if (!taken.has(cell.row * BOARD_SIZE + cell.col)) return cell;
  }
}

export function draw_apples(snake, random = Math.random) {
  const apples = [];
  for (let i = 0; i < APPLE_COUNT; i += 1) {
    const cell = random_free_cell(snake, apples, random);
    if (cell) apples.push(cell);
  }
  return apples;
}

export function new_snake_game(scores = [], random = Math.random) {
  const snake = start_snake();
  return { snake, direction: DIRECTIONS.right, apples: draw_apples(snake, random), scores, won: false };
}

export const snake_score = (snake) => snake.length - 3;
export const snake_record = (scores) => Math.max(0, ...scores);

// The game's score is kept and a new game starts at once.
export function end_snake_game(game, random = Math.random, won = false) {
  return { ...new_snake_game([...game.scores, snake_score(game.snake)], random), won };
}

// The direction after a key: a key of the table, unless it points straight back.
export function steer(direction, key) {
  if (!Object.hasOwn(KEY_DIRECTIONS, key)) return direction;
  const next = DIRECTIONS[KEY_DIRECTIONS[key]];
  if (next.row + direction.row === 0 && next.col + direction.col === 0) return direction;
  return next;
}

// One step. The tail leaves its cell before the head is tested, so the head may follow it in.
// A meal that leaves no free cell for a new apple fills the board: the game ends as won.
export function step_snake(game, random = Math.random) {
  const head = game.snake[game.snake.length - 1];
  const new_head = { row: wrap(head.row + game.direction.row), col: wrap(head.col + game.direction.col) };
  const eaten = game.apples.findIndex((apple) => same_cell(apple, new_head));
  let snake;
  let apples = game.apples;
  if (eaten >= 0) {
    snake = [...game.snake, new_head];
    apples = game.apples.filter((_, index) => index !== eaten);
  } else {
    snake = [...game.snake.slice(1), new_head];
  }
  if (on_list(snake.slice(0, -1), new_head)) return end_snake_game(game, random);
  if (eaten >= 0) {
    const apple = random_free_cell(snake, apples, random);
    if (!apple) return end_snake_game({ ...game, snake }, random, true);
    apples = [...apples, apple];
  }
  return { ...game, snake, apples };
}

// What a cell holds, tested in this order.
export function cell_kind(row, col, snake, head, apples) {
  const cell = { row, col };
  if (on_list(apples, cell)) return "apple";
  if (head && same_cell(head, cell)) return "head";
  if (on_list(snake, cell)) return "body";
  return null;
}

export const cell_colour = (row, col) => ((row + col) % 2 === 0 ? "#333" : "#373737");

export function eye_rotation(direction) {
  if (direction.col === -1) return 90;
  if (direction.col === 1) return -90;
  if (direction.row === -1) return 180;
  return 0;
}

// The class of one step between neighbouring cells; a step across an edge has none.
export function step_class(from, to) {
  const rows = to.row - from.row;
  const cols = to.col - from.col;
  if (cols === 0 && rows === 1) return "down";
  if (cols === 0 && rows === -1) return "up";
  if (rows === 0 && cols === 1) return "right";
  if (rows === 0 && cols === -1) return "left";
  return "";
}
