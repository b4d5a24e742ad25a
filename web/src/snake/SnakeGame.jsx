import React, { useEffect, useReducer } from "react";
import {
  BOARD_SIZE,
  cell_colour,
  cell_kind,
  eye_rotation,
  new_snake_game,
  snake_record,
  snake_score,
  steer,
  step_class,
  step_snake,
  STEP_MS,
} from "./snake_rules.js";
import "./snake.css";

function game_reducer(game, action) {
  switch (action.type) {
    case "step":
      return step_snake(game, action.random);
    case "key": {
      const direction = steer(game.direction, action.key);
      return direction === game.direction ? game : { ...game, direction };
    }
    default:
      return game;
  }
}

const CELLS = Array.from({ length: BOARD_SIZE * BOARD_SIZE }, (_, i) => ({ row: Math.floor(i / BOARD_SIZE), col: i % BOARD_SIZE }));

function Cell({ row, col, game }) {
  const { snake, apples, direction } = game;
  const head = snake[snake.length - 1];
  const kind = cell_kind(row, col, snake, head, apples);
  let content = null;
  if (kind === "apple") content = <div className="cell_apple" />;
  if (kind === "head") {
    const heading = step_class(snake[snake.length - 2], head);
    content = (
      <div className={`cell_head ${heading}`.trim()}>
        <div className="cell_head_eyes" style={{ transform: `rotate(${eye_rotation(direction)}deg)` }}>
          <div className="snake_eye" />
          <div className="snake_eye" />
        </div>
      </div>
    );
  }
  if (kind === "body") {
    const tail = snake[0];
    const is_tail = tail.row === row && tail.col === col;
    const trailing = is_tail ? step_class(tail, snake[1]) : "";
    content = <div className={`cell_body${is_tail ? " cell_tail" : ""} ${trailing}`.trim()} />;
  }
  return (
    <div className="snake-cell" data-row={row} data-col={col} style={{ background: cell_colour(row, col) }}>
      {content}
    </div>
  );
}

// The hidden snake game. Its timer and key listener live only while the page is shown; the
// scores of this visit are lost when it is left.
export function SnakeGame() {
  const [game, dispatch] = useReducer(game_reducer, undefined, () => new_snake_game());
  useEffect(() => {
    const on_key = (event) => dispatch({ type: "key", key: event.key });
    window.addEventListener("keydown", on_key);
    return () => window.removeEventListener("keydown", on_key);
  }, []);

  // The period starts again whenever the direction or the apples change.
  useEffect(() => {
    const timer = setInterval(() => dispatch({ type: "step", random: Math.random }), STEP_MS);
    return () => clearInterval(timer);
  }, [game.direction, game.apples]);

  const record = snake_record(game.scores);
  return (
    <div className="snake-game" data-page="snake">
      {/* A grid of equal tracks: every cell is exactly a twentieth of the field, whatever
          fraction of a pixel 90vh comes to, so no row ever wraps. */}
      <div className="snake-field" style={{ "--snake-board-size": BOARD_SIZE }}>
        {CELLS.map(({ row, col }) => (
          <Cell key={row * BOARD_SIZE + col} row={row} col={col} game={game} />
        ))}
      </div>
      <div className="snake-info">
        <div className="snake-score">{`score: ${snake_score(game.snake)}`}</div>
        {record > 0 && <div className="snake-record">{`record: ${record}`}</div>}
        <div className="snake-info-sm">УПРАВЛЕНИЕ:</div>
        <div className="snake-info-sm">WASD / СТРЕЛОЧКИ</div>
      </div>
    </div>
  );
}
