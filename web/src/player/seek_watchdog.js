// WebKit's GStreamer media source can leave a seek unfinished for good when it arrives while the
// pipeline is still prerolling (the engine's first seek jumps the small gap at the stream start),
// though its target is buffered; on a busy machine that window is wide. Seeking again completes
// it. The element is looked at on a timer rather than from its seeking/seeked events, which a
// busy page delivers late and which say nothing once a retry has been swallowed.

export const STALLED_SEEK_MS = 1500;
export const SEEK_CHECK_MS = 250;
// The engine jumps holes up to this size (its maxBufferHole); a stalled seek just before a
// buffered range goes to the range's start.
const HOLE_SECONDS = 0.5;

export const buffered_ranges = (video) => {
  const ranges = [];
  const buffered = video.buffered;
  for (let i = 0; i < (buffered?.length ?? 0); i += 1) ranges.push([buffered.start(i), buffered.end(i)]);
  return ranges;
};

// Where a stalled seek at `time` is made again, or null while its target is not buffered (the
// engine is still loading it, and the seek completes when the data arrives).
export function stalled_seek_target(time, ranges) {
  for (const [start, end] of ranges) {
    if (start <= time && time < end) return time;
    if (start > time && start - time <= HOLE_SECONDS) return start;
  }
  return null;
}

// Watches one element until the returned function is called: a seek that has lasted
// STALLED_SEEK_MS (since it began or since its last retry) is made again. Not while the element
// prerolls (`gate`, preroll_gate.js): a seek into a prerolling pipeline can deadlock the page.
export function watch_seeks(video, gate) {
  let since = null;
  const timer = setInterval(() => {
    if (!video.seeking) {
      since = null;
      return;
    }
    const now = Date.now();
    if (since === null) since = now;
    if (now - since < STALLED_SEEK_MS) return;
    if (gate?.prerolling()) return;
    since = now;
    const target = stalled_seek_target(video.currentTime, buffered_ranges(video));
    if (target === null) return;
    console.log("Seek stalled, seeking again:", target);
    video.currentTime = target;
  }, SEEK_CHECK_MS);
  return () => clearInterval(timer);
}
