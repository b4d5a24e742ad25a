import { stored_volume, write_volume } from "../storage/stored_keys.js";
import { setPlayerMessage } from "../store/common_slice.js";
import { url_field_for_log } from "../util/urls_for_log.js";
import { engine_library, load_engine_library } from "./engine_library.js";
import {
  MEDIA_ERROR_MESSAGE,
  NETWORK_ERROR_MESSAGE,
  NOT_FOUND_MESSAGE,
  ONLY_AUTH_MESSAGE,
} from "./messages.js";
import { CONTROLS_VISIBLE } from "./player_state.js";
import { create_preroll_gate } from "./preroll_gate.js";
import { watch_seeks } from "./seek_watchdog.js";

// The player core shared by the player page and the watch-together page. `page` is what a page
// hands over: { video: ref of its <video>, engine: ref of its hls.js instance, ticker: ref of its
// controls timer, dispatch, model: its player model (player_state.js) }. The page operations
// below (play_video, seek_to, set_volume, ...) act on the same record.

export const CONTROLS_TICK_MS = 10;
const CONTROLS_STEP = 0.04;
const BUFFER_RESET_WAIT_MS = 500;

// `page.wants_play` is the user's last word on playing: a media source the engine attaches anew
// (a start, a reload after a stalled seek) plays only while it is true.
export function play_video(page) {
  const video = page.video.current;
  if (!video) return;
  page.wants_play = true;
  Promise.resolve()
    .then(() => video.play())
    .then(() => page.model.set({ paused: false }))
    .catch(() => {});
}

export function pause_video(page) {
  page.wants_play = false;
  page.video.current?.pause();
  page.model.set({ paused: true });
}

export function toggle_play(page) {
  const video = page.video.current;
  if (video?.paused) play_video(page);
  else pause_video(page);
  page.model.set({ countdown: CONTROLS_VISIBLE });
}

// Whole seconds, kept between 0 and the known duration; 0 is a target like any other.
export function seek_to(page, target) {
  const video = page.video.current;
  if (!video || typeof target !== "number" || Number.isNaN(target)) return;
  let t = Math.round(target);
  if (t > page.model.live.duration) t = page.model.live.duration;
  if (t < 0) t = 0;
  seek_gate(page, video).seek(t);
  page.model.set({ time: t });
}

// The element's gate for seeks (preroll_gate.js), one per element for the page's life.
function seek_gate(page, video) {
  if (page.seek_gate?.video !== video) {
    page.seek_gate?.stop();
    page.seek_gate = create_preroll_gate(video);
  }
  return page.seek_gate;
}

export function set_volume(page, value) {
  let v = Number(value);
  if (Number.isNaN(v)) return;
  if (v < 0) v = 0;
  if (v > 100) v = 100;
  write_volume(v);
  page.model.set({ volume: v });
  const video = page.video.current;
  if (video) video.volume = v / 100;
}

// Drops everything the engine has buffered and loads again from the current position: the way
// out of a buffer that stays full.
export function reset_media_buffer(page) {
  const engine = page.engine.current;
  if (!engine?.media) return;
  engine.stopLoad();
  setTimeout(() => {
    if (!engine.media) return;
    try {
      const media_source = engine.bufferController?.mediaSource ?? engine.media.srcObject;
      const buffer = media_source?.sourceBuffers?.[0];
      if (!buffer) throw new Error("no source buffer");
      buffer.abort();
      const end = Number.isFinite(media_source.duration) ? media_source.duration : Infinity;
      buffer.remove(0, end);
      console.log("Buffer successfully cleared");
    } catch (error) {
      console.log("Error clearing buffer: ", error);
    }
    engine.startLoad();
    play_video(page);
  }, BUFFER_RESET_WAIT_MS);
}

export function on_time_update(page) {
  const video = page.video.current;
  if (!video) return;
  page.model.set({
    time: Number(video.currentTime),
    duration: Number(video.duration),
    paused: video.paused,
  });
}

function log_engine_error(data) {
  console.log("Player error:", {
    type: data?.type,
    details: data?.details,
    fatal: data?.fatal,
    url: url_field_for_log(data?.url ?? data?.frag?.url ?? data?.context?.url),
    reason: data?.reason ?? data?.error?.message,
  });
}

export function on_player_error(page, data) {
  log_engine_error(data);
  const { Hls } = engine_library();
  const engine = page.engine.current;
  if (data?.fatal) {
    if (data.type === Hls.ErrorTypes.NETWORK_ERROR) {
      page.dispatch(setPlayerMessage(NETWORK_ERROR_MESSAGE));
      console.log("Network error");
    } else if (data.type === Hls.ErrorTypes.MEDIA_ERROR) {
      page.dispatch(setPlayerMessage(MEDIA_ERROR_MESSAGE));
      console.log("Media error");
      engine?.recoverMediaError();
    } else {
      // The engine cannot go on; the next start on this page makes a new one.
      engine?.destroy();
      if (page.engine.current === engine) page.engine.current = null;
    }
    return;
  }
  if (data?.details === Hls.ErrorDetails.BUFFER_FULL_ERROR) {
    console.warn("Buffer full error encountered, attempting to recover");
    reset_media_buffer(page);
  }
}

// The controls fade: from 10 to 0 in 2.5 s of playback, held at 10 while paused.
export function start_controls_ticker(page) {
  return setInterval(() => {
    const { countdown, paused } = page.model.live;
    if (paused) {
      page.model.set({ countdown: CONTROLS_VISIBLE });
    } else if (countdown > 0) {
      page.model.set({ countdown: Math.round((countdown - CONTROLS_STEP) * 100) / 100 });
    }
  }, CONTROLS_TICK_MS);
}

function create_engine(page, start_position) {
  const { Hls, engine_config } = engine_library();
  const engine = new Hls(engine_config(start_position));
  // Attaching resets the element to paused; it plays again only if the user has not paused.
  engine.on(Hls.Events.MEDIA_ATTACHED, () => {
    if (!page.wants_play) return;
    Promise.resolve()
      .then(() => engine.media?.play())
      .catch(() => {});
  });
  engine.on(Hls.Events.ERROR, (_event, data) => on_player_error(page, data));
  engine.on(Hls.Events.FRAG_LOADING, (_event, data) => {
    page.model.set({ bufferTarget: Number(data?.targetBufferTime ?? 0) || 0 });
  });
  return engine;
}

const plays_directly = (src) => src.endsWith("mp4");

// The way out of a seek left unfinished while the element prerolls, when seeking again would
// move it (seek_watchdog.js): the media is loaded afresh and `target` waits in the gate for the
// new preroll's end, unless a newer position of the player already waits there. The engine
// attaches a new media source, a file source is loaded again by the element. Either plays again
// only if it was playing: a source loaded afresh would play by itself once it can (the element's
// autoplay), so a video the user paused is paused again at once, which also ends that.
function load_again(page, video, target) {
  const engine = page.engine.current;
  const paused = video.paused;
  seek_gate(page, video).new_source(target);
  const attached = engine?.media === video;
  if (attached) engine.recoverMediaError();
  else video.load();
  if (paused) pause_video(page);
  else if (!attached) play_video(page);
}

// Starts one source in the page's video element. A save gives the start position (whole
// seconds) of a playlist; an mp4 always starts at 0.
export function start_playback(src, page, save) {
  if (!src) {
    page.dispatch(setPlayerMessage(NOT_FOUND_MESSAGE));
    return;
  }
  if (src === "only_auth") {
    page.dispatch(setPlayerMessage(ONLY_AUTH_MESSAGE));
    return;
  }
  const video = page.video.current;
  if (!video) return;

  // The first start waits for the engine's chunk (the player asks for it as it opens); a later
  // start or a stop meanwhile replaces this one.
  if (!engine_library()) {
    const wanted = (page.pending_start = { src, save });
    load_engine_library().then(
      () => {
        if (page.pending_start !== wanted) return;
        page.pending_start = null;
        start_playback(src, page, save);
      },
      (error) => {
        if (page.pending_start !== wanted) return;
        page.pending_start = null;
        console.log("Player error:", { reason: String(error) });
        page.dispatch(setPlayerMessage(MEDIA_ERROR_MESSAGE));
      },
    );
    return;
  }
  const { Hls } = engine_library();
  const start_position = save ? Math.round(Number(save.time) || 0) : 0;
  // The element prerolls from here on, though its emptied and loadstart come only later: until
  // then a seek would reach a prerolling element as if the previous source still played.
  seek_gate(page, video).new_source();
  if (Hls.isSupported()) {
    let engine = page.engine.current;
    if (!engine) {
      engine = create_engine(page, start_position);
      page.engine.current = engine;
    }
    // A new source gets a fresh media source: the previous one is let go first.
    if (engine.media) engine.detachMedia();
    if (plays_directly(src)) {
      video.src = src;
    } else {
      engine.config.startPosition = start_position;
      engine.loadSource(src);
      engine.attachMedia(video);
    }
  } else if (video.canPlayType("application/vnd.apple.mpegurl")) {
    video.src = src;
  }

  set_volume(page, stored_volume());
  video.ontimeupdate = () => on_time_update(page);
  video.onwaiting = () => page.model.set({ buffering: true });
  video.onplaying = () => {
    page.model.set({ buffering: false });
    page.dispatch(setPlayerMessage(""));
  };
  page.stop_seek_watch?.();
  page.stop_seek_watch = watch_seeks(video, seek_gate(page, video), (target) => load_again(page, video, target));
  play_video(page);
  if (!page.ticker.current) page.ticker.current = start_controls_ticker(page);
}

// The page closes: timers stop and the engine lets go of the element.
export function release_player(page) {
  page.pending_start = null;
  page.stop_seek_watch?.();
  page.stop_seek_watch = null;
  page.seek_gate?.stop();
  page.seek_gate = null;
  if (page.ticker.current) clearInterval(page.ticker.current);
  page.ticker.current = null;
  page.engine.current?.destroy();
  page.engine.current = null;
}

// Nothing to play for the chosen episode and translation: the previous source stops too.
export function stop_playback(page) {
  page.pending_start = null;
  const video = page.video.current;
  const engine = page.engine.current;
  if (engine) {
    engine.stopLoad();
    if (engine.media) engine.detachMedia();
  }
  if (video) {
    video.pause();
    video.removeAttribute("src");
    video.load();
  }
  page.model.set({ paused: true, time: 0 });
}
