// A probe for the page's media calls, shared by the player's end-to-end tests and the
// watch-together freeze benchmark: every seek, play and pause of a media element with the
// element's state at the call and its caller, and the element's own events. Each record goes to
// the console (which the program writes to its standard error under automation, so the last
// lines before a freeze survive it) and to `window.__media_calls` (the newest 2,000), where a
// test reads it through the page. `since_load` says whether loadeddata / canplay / playing has
// fired since the element's last loadstart or emptied.
export const MEDIA_PROBE = `if (!window.__media_probe) {
  window.__media_probe = true;
  window.__media_calls = [];
  const P = HTMLMediaElement.prototype;
  const time = Object.getOwnPropertyDescriptor(P, "currentTime");
  const seen = new WeakMap();
  const since_load = (v) => {
    let s = seen.get(v);
    if (!s) seen.set(v, (s = { loadeddata: false, canplay: false, playing: false }));
    return s;
  };
  const caller = () => (new Error().stack || "").split("\\n").slice(2, 9)
    .map((f) => f.replace(/[a-z]+:\\/\\/[^/]*\\/(assets\\/)?/, "")).join(" < ");
  const log = (what, v, arg) => {
    const s = since_load(v);
    const record = { at: Date.now(), what, arg, rs: v.readyState,
      seeking: v.seeking, paused: v.paused, t: Math.round(time.get.call(v) * 100) / 100,
      loadeddata: s.loadeddata, canplay: s.canplay, playing: s.playing,
      by: what.startsWith("event ") ? undefined : caller(), bench: window.__bench_seek || undefined };
    window.__media_calls.push(record);
    if (window.__media_calls.length > 2000) window.__media_calls.shift();
    console.log("media-probe " + JSON.stringify(record));
  };
  for (const type of ["loadstart", "emptied", "loadedmetadata", "loadeddata", "canplay", "playing",
                      "seeking", "seeked", "play", "pause", "waiting", "ended", "error"]) {
    document.addEventListener(type, (e) => {
      const v = e.target;
      if (!(v instanceof HTMLMediaElement)) return;
      const s = since_load(v);
      if (type === "loadstart" || type === "emptied") s.loadeddata = s.canplay = s.playing = false;
      if (type in s) s[type] = true;
      log("event " + type, v);
    }, true);
  }
  Object.defineProperty(P, "currentTime", { configurable: true, enumerable: time.enumerable, get: time.get,
    set(t) { log("seek", this, t); time.set.call(this, t); } });
  for (const name of ["play", "pause"]) {
    const original = P[name];
    P[name] = function (...args) { log(name, this); return original.apply(this, args); };
  }
}`;

// Whether a probe record's call came from the engine: its first frame of the page's own scripts
// (past the probe's setter or wrapper) is in the engine's chunk.
export const made_by_engine = (record) =>
  /engine-/.test((record.by ?? "").split(" < ").find((f) => /\.js:/.test(f)) ?? "");

// The probe's records so far, through the page.
export const mediaCalls = async (app) => (await app.evaluate("return window.__media_calls || []")) ?? [];
