// WebKit's GStreamer media source can leave a seek unfinished for good when it arrives while the
// pipeline is still prerolling (the engine's jump over the small gap at the stream start, the
// start position the element seeks to at loadedmetadata), though its target is buffered; on a
// busy machine that window is wide. Seeking again to the same target completes it. Not every
// retry is safe (preroll_rules.js: may_seek_again): during the preroll none to another position
// (over a hole before a buffered range), and after playing none without data ahead, where the
// pipeline prerolls afresh; such a stalled seek has the media loaded afresh instead, once it has
// lasted longer than a slow start takes: a new pipeline, whose first seek is that position. The
// element is looked at on a timer rather than from its seeking/seeked events, which a busy page
// delivers late and which say nothing once a retry has been swallowed.

export const STALLED_SEEK_MS = 1500;
export const SEEK_CHECK_MS = 250;
// Starts measured under heavy load took up to 42 s with retries, 5 s without: a stalled start that
// may not be seeked again is loaded afresh after this long, and each further time for the same
// source after twice as long.
export const STALLED_PREROLL_MS = 10000;
const STALLED_PREROLL_MAX_MS = 80000;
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

// How long a seek in preroll may last before the media is loaded afresh, after `reloads` such
// loads of the same source.
export const stalled_preroll_ms = (reloads) => Math.min(STALLED_PREROLL_MS * 2 ** reloads, STALLED_PREROLL_MAX_MS);

// Watches one element until the returned function is called: a seek that has lasted
// STALLED_SEEK_MS (since it began or since its last retry) is made again, if `gate`
// (preroll_gate.js) lets it; one it holds back, in preroll, calls `reload` once it has lasted
// stalled_preroll_ms. Both only while the seek's target is buffered (else the engine is still
// loading it, and the seek completes when the data arrives).
export function watch_seeks(video, gate, reload) {
  let since = null;
  let reloads = 0;
  const playable = () => {
    reloads = 0;
  };
  video.addEventListener("canplay", playable);
  const timer = setInterval(() => {
    if (!video.seeking) {
      since = null;
      return;
    }
    const now = Date.now();
    if (since === null) since = now;
    if (now - since < STALLED_SEEK_MS) return;
    const target = stalled_seek_target(video.currentTime, buffered_ranges(video));
    if (target === null) return;
    if (gate && !gate.may_seek_again(target)) {
      if (!reload || now - since < stalled_preroll_ms(reloads)) return;
      since = now;
      reloads += 1;
      console.log("Seek stalled while starting, loading again at:", target);
      reload(target);
      return;
    }
    since = now;
    console.log("Seek stalled, seeking again:", target);
    video.currentTime = target;
  }, SEEK_CHECK_MS);
  return () => {
    clearInterval(timer);
    video.removeEventListener("canplay", playable);
  };
}
