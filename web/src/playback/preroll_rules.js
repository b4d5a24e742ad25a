// WebKitGTK 2.50 with GStreamer 1.22 can deadlock its web process for good on a seek into a video
// whose pipeline is still prerolling: the main thread adds a blocking probe on the video sink and
// waits for data that only it could push. A video prerolls from its source's load until it first
// becomes playable: no canplay since the last loadstart or emptied, and below HAVE_CURRENT_DATA.
// A seek asked then is no safer before the metadata than after it: the element keeps it as its
// start position and seeks there itself at loadedmetadata, inside the preroll. So a position
// asked during the preroll waits, and goes out once the video is playable: then a seek during a
// seek is an ordinary flushing seek and goes straight to the element, and so do play and pause,
// which do not seek. These rules say what happens to a seek the player asks for, without timers
// or elements, so each case can be checked on its own; preroll_gate.js applies them to a <video>.

export const HAVE_CURRENT_DATA = 2;
export const HAVE_FUTURE_DATA = 3;
// A waiting position this close to where the element already stands is not sent: the player
// asks for 0 at every episode's load, which is where a new source starts anyway.
const SAME_POSITION_S = 0.5;

// `element`: { ready_state, playable, time } where `playable` says whether canplay has fired since
// the source loaded and `time` is the element's position.
export const prerolling = ({ ready_state, playable }) => playable !== true && !(ready_state >= HAVE_CURRENT_DATA);

// A seek to `time` asked while `held` (a time, or null) waits: whether it goes to the element
// now (`send`, a time or null) and what waits. While the element prerolls the newest position
// waits in place of any earlier one.
export function on_seek(element, held, time) {
  if (prerolling(element)) return { send: null, held: time };
  return { send: time, held: null };
}

// An event of the element: once "seeked" or "canplay" finds the preroll over, the waiting
// position goes out (unless the element already stands there); a new source ("loadstart",
// "emptied") leaves it waiting, since the source it was asked for is the one now loading.
export function on_element_event(element, held, event) {
  if (held === null) return { send: null, held: null };
  if ((event !== "seeked" && event !== "canplay") || prerolling(element)) return { send: null, held };
  if (Math.abs(held - element.time) < SAME_POSITION_S) return { send: null, held: null };
  return { send: held, held: null };
}

// A source loaded at `start` (a time, or null where the source starts by itself): what waits for
// its preroll's end. A position of the player's that still waits wins over `start`: that is where
// the element itself was seeking when the load was decided (its start position, the engine's jump
// over a hole), while the player's position is what the user, or the owner followed, asked for.
export const on_new_source = (held, start) => held ?? start;

// Whether the stalled-seek watchdog may seek again to `target` now. During the preroll only to
// where the element already seeks: such a seek is what completes a start's seek left unfinished,
// and none of 242 made in the reproduction deadlocked, while 4 of 17 seeks to a new position did.
// Once the source has been playable, only while the element has data ahead (HAVE_FUTURE_DATA): a
// seek below that (one from the end or from a pause, with play() on its way) prerolls the
// pipeline afresh, and retries then deadlocked 3 times (of about 50), against none of 174 with
// data ahead. A seek of the page itself is not the watchdog's and goes straight in either case.
export const may_seek_again = (element, target) =>
  prerolling(element) ? target === element.time : element.playable !== true || element.ready_state >= HAVE_FUTURE_DATA;
