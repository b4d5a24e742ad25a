// WebKitGTK 2.50 with GStreamer 1.22 can deadlock its web process for good when a seek reaches a
// video whose pipeline is still prerolling an earlier seek: the main thread adds a blocking probe
// on the video sink and waits for data that only it could push. A video prerolls while it is
// seeking and has not been playable since its source loaded: no canplay since the last loadstart
// or emptied, and below HAVE_CURRENT_DATA. Once a source has been playable, a seek during a seek
// is an ordinary flushing seek and goes straight to the element; so do play and pause, which do
// not seek. These rules say what happens to a seek the player asks for, without timers or
// elements, so each case can be checked on its own; preroll_gate.js applies them to a <video>.

export const HAVE_CURRENT_DATA = 2;
export const HAVE_FUTURE_DATA = 3;

// `element`: { seeking, ready_state, playable } where `playable` says whether canplay has fired
// since the source loaded.
export const prerolling = ({ seeking, ready_state, playable }) =>
  seeking === true && playable !== true && !(ready_state >= HAVE_CURRENT_DATA);

// A seek to `time` asked while `held` (a time, or null) waits: whether it goes to the element
// now (`send`, a time or null) and what waits. While the element prerolls the newest position
// waits in place of any earlier one.
export function on_seek(element, held, time) {
  if (prerolling(element)) return { send: null, held: time };
  return { send: time, held: null };
}

// An event of the element: after "seeked" or "canplay" that ended the preroll, the waiting
// position goes out; "emptied" or "loadstart" starts a new source, for which a position asked of
// the old one means nothing.
export function on_element_event(element, held, event) {
  if (held === null) return { send: null, held: null };
  if (event === "emptied" || event === "loadstart") return { send: null, held: null };
  if ((event === "seeked" || event === "canplay") && !prerolling(element)) return { send: held, held: null };
  return { send: null, held };
}

// Whether the stalled-seek watchdog may seek again now: never into a prerolling pipeline.
export const may_seek_again = (element) => !prerolling(element);
