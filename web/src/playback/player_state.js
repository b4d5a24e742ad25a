import { useRef, useState } from "react";
import { stored_volume } from "../storage/stored_keys.js";

export const CONTROLS_VISIBLE = 10;

export const initial_player_state = () => ({
  time: 0,
  duration: 3599,
  paused: true,
  buffering: false,
  bufferTarget: 0,
  countdown: CONTROLS_VISIBLE,
  volume: stored_volume(),
  speed: 1,
});

// A player's state, twice: `view` is what the page renders, `live` what timers and event
// handlers read at the moment they run. `set` changes both and renders only on a real change.
export function create_player_model(on_change = () => {}) {
  const live = initial_player_state();
  return {
    live,
    set(patch) {
      let changed = false;
      for (const [key, value] of Object.entries(patch)) {
        if (!Object.is(live[key], value)) {
          live[key] = value;
          changed = true;
        }
      }
      if (changed) on_change({ ...live });
    },
  };
}

export function use_player_model() {
  const model = useRef(null);
  const [view, set_view] = useState(() => {
    model.current = create_player_model((next) => set_view(next));
    return { ...model.current.live };
  });
  return { model: model.current, view };
}
