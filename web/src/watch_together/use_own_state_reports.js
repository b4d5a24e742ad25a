import { useEffect } from "react";
import { own_state_frame } from "./hub_frames.js";
import { OWN_STATE_MS } from "./hub_rules.js";

// Own playback, reported to the hub every second once it has started; counted afresh per
// episode and translation. `live` (a ref) holds { anime, episode, translation }.
export function use_own_state_reports({ anime_id, number, title }, { model, live, connection, get_hub_key }) {
  useEffect(() => {
    const timer = setInterval(() => {
      const open = connection();
      const { time, paused } = model.live;
      if (!open || !(time > 0)) return;
      const { anime: a, episode: e, translation: t } = live.current;
      open.send(own_state_frame(get_hub_key(), { paused, time, episode: e, anime: a, translation: t })).catch(() => {});
    }, OWN_STATE_MS);
    return () => clearInterval(timer);
  }, [anime_id, number, title, model, live, connection, get_hub_key]);
}
