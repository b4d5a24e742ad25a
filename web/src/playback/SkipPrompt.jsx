import React, { useEffect, useReducer, useRef } from "react";
import { read_skip_last_actions, write_skip_last_actions } from "../storage/stored_keys.js";
import {
  AUTO_ACTION_MS,
  AUTO_TICK_MS,
  choose_in_prompt,
  create_skip_prompt,
  on_prompt_tick,
  on_prompt_time,
} from "./skip_prompt_machine.js";

// Offers to skip the segment the playback is in (from 2 s before it). When the two most recent
// choices agree, that choice is made by itself after 5 s of playback.
export function SkipPrompt({ uiOpacity, skips, time, seek, paused, duration, buff, pausedRef }) {
  const prompt = useRef(null);
  prompt.current ??= create_skip_prompt(read_skip_last_actions());
  const [, rerender] = useReducer((n) => n + 1, 0);

  // Read by the countdown at each tick.
  const playback = useRef({});
  playback.current = { buffering: buff, time, duration, seek, pausedRef, paused };

  const carry_out = (action, segment, by_user) => {
    const { seek: target, store } = choose_in_prompt(prompt.current, action, segment, { by_user });
    if (target !== null) playback.current.seek(target);
    if (store !== null) write_skip_last_actions(store);
    rerender();
  };

  useEffect(() => {
    const before = prompt.current.shown;
    const was_counting = prompt.current.counting;
    on_prompt_time(prompt.current, time, skips);
    if (before !== prompt.current.shown || was_counting !== prompt.current.counting) rerender();
  }, [time, skips]);

  const counting = prompt.current.counting;
  useEffect(() => {
    if (!counting) return undefined;
    const timer = setInterval(() => {
      const live = playback.current;
      const choice = on_prompt_tick(prompt.current, {
        paused: live.pausedRef ? live.pausedRef.current : live.paused,
        buffering: live.buffering,
        time: live.time,
        duration: live.duration,
      });
      if (choice) carry_out(choice.action, choice.segment, false);
      else rerender();
    }, AUTO_TICK_MS);
    return () => clearInterval(timer);
  }, [counting]);

  const state = prompt.current;
  const controls_shown = uiOpacity > 0;
  // Still half visible while the controls are faded, and where it can be seen it is what a click
  // there reaches: above the faded controls' layer (which then takes no clicks but the video's
  // own play area), never a control hidden under it.
  const style = {
    display: state.shown ? "flex" : "none",
    opacity: controls_shown ? 1 : 0.5,
    bottom: controls_shown ? 160 : 50,
  };
  const bar = (action) =>
    state.counting && state.auto_action === action ? (
      <div
        className="skips_module_button_overflow"
        style={{ maxWidth: `${(state.countdown / AUTO_ACTION_MS) * 100}%` }}
      />
    ) : null;

  return (
    <div className="skips_module" style={style}>
      <button className="skips_module_button" onClick={() => carry_out("no_skip", state.shown, true)}>
        {bar("no_skip")}
        <span>Смотреть заставку</span>
      </button>
      <button className="skips_module_button" onClick={() => carry_out("skip", state.shown, true)}>
        {bar("skip")}
        <span>Пропустить</span>
      </button>
    </div>
  );
}
