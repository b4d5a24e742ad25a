import {
  HAVE_FUTURE_DATA,
  may_seek_again,
  on_element_event,
  on_new_source,
  on_seek,
  prerolling,
} from "./preroll_rules.js";

// The player's seeks on their way to one <video>: held while the element prerolls
// (preroll_rules.js), the newest one applied once it no longer does. It listens from its start,
// so it is made before the element's source (or finds one already playable).
// Gives { video, seek(time), prerolling(), may_seek_again(target), new_source(start), stop() }.
export function create_preroll_gate(video) {
  let playable = video.readyState >= HAVE_FUTURE_DATA;
  let held = null;

  const element = () => ({ ready_state: video.readyState, playable, time: video.currentTime });
  const settle = ({ send, held: next }) => {
    held = next;
    if (send !== null) video.currentTime = send;
  };
  const listeners = {
    loadstart: () => {
      playable = false;
    },
    emptied: () => {
      playable = false;
    },
    canplay: () => {
      playable = true;
      settle(on_element_event(element(), held, "canplay"));
    },
    seeked: () => settle(on_element_event(element(), held, "seeked")),
  };
  for (const [type, listener] of Object.entries(listeners)) video.addEventListener(type, listener);

  return {
    video,
    seek: (time) => settle(on_seek(element(), held, time)),
    prerolling: () => prerolling(element()),
    may_seek_again: (target) => may_seek_again(element(), target),
    // The page loads a source (afresh at `start`, or where the source itself starts): it prerolls
    // from now on, before the element says so.
    new_source(start = null) {
      playable = false;
      held = on_new_source(held, start);
    },
    stop() {
      held = null;
      for (const [type, listener] of Object.entries(listeners)) video.removeEventListener(type, listener);
    },
  };
}
