import { useEffect, useRef } from "react";
import { leave_fullscreen, toggle_fullscreen } from "../bridge/fullscreen.js";
import { stored_volume } from "../storage/stored_keys.js";
import { seek_to, set_volume, toggle_play } from "./playback.js";
import { CONTROLS_VISIBLE } from "./player_state.js";
import { player_key_action } from "./player_keys.js";

// The player's keys, on release. While `keys_held` (a ref) is set another control owns the
// keyboard: a player key then only shows the controls. `key_heard`, when given, hears every
// released key with whether it was a player key.
export function use_player_keys({ dispatch, model, ops, live, keys_held, key_heard }) {
  const key_heard_ref = useRef(key_heard);
  key_heard_ref.current = key_heard;
  useEffect(() => {
    const on_key = (event) => {
      const action = player_key_action(event.key);
      key_heard_ref.current?.(event.key, action !== null);
      if (!action) return;
      event.preventDefault();
      model.set({ countdown: CONTROLS_VISIBLE });
      if (keys_held?.current) return;
      const { time, duration } = model.live;
      switch (action) {
        case "leave_fullscreen":
          if (live.current.fullscreen) leave_fullscreen(dispatch);
          break;
        case "toggle_fullscreen":
          toggle_fullscreen(dispatch, live.current.fullscreen);
          break;
        case "toggle_play":
          toggle_play(ops);
          break;
        case "back_10":
          seek_to(ops, Math.max(0, time - 10));
          break;
        case "forward_10":
          seek_to(ops, time + 10 > duration ? duration : time + 10);
          break;
        case "volume_up":
          set_volume(ops, stored_volume() + 5);
          break;
        case "volume_down":
          set_volume(ops, stored_volume() - 5);
          break;
        case "mute":
          set_volume(ops, 0);
          break;
        default:
      }
    };
    window.addEventListener("keyup", on_key);
    return () => window.removeEventListener("keyup", on_key);
  }, [dispatch, model, ops, keys_held, live]);
}
