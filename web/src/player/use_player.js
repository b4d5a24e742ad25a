import { useCallback, useEffect, useRef, useState } from "react";
import { useDispatch, useSelector } from "react-redux";
import { fetch_external_episodes, fetch_skips, save_episode_progress } from "../api/endpoints.js";
import { update_discord_activity } from "../bridge/discord.js";
import { send_watch_report } from "../sockets/watch_report.js";
import {
  selectCurrentAnime,
  selectCurrentEpisode,
  selectCurrentQuality,
  selectCurrentTranslation,
  selectFullscreen,
  selectInternetInfo,
  selectPageProps,
  selectSkips,
  setCurrentEpisode,
  setCurrentQualities,
  setCurrentQuality,
  setCurrentTranslation,
  setPlayerMessage,
  setSkips,
} from "../store/common_slice.js";
import { cancelTask } from "../store/videos_slice.js";
import { download_title } from "./downloads.js";
import { LOADING_MESSAGE, NOT_FOUND_MESSAGE } from "./messages.js";
import {
  release_player,
  seek_to,
  set_volume,
  start_playback,
  stop_playback,
  toggle_play,
} from "./playback.js";
import { CONTROLS_VISIBLE, stored_volume, use_player_model } from "./player_state.js";
import {
  by_quality_desc,
  choose_skips,
  choose_start_episode,
  choose_translation,
  fetch_video_sources,
  load_cached_sources,
  next_episode_with_translation,
  pick_source,
} from "./sources.js";
import { toggle_fullscreen } from "./window_modes.js";
import { player_key_action } from "./player_keys.js";

export const PROGRESS_SAVE_MS = 14100;

export function discord_details(anime) {
  const title = String(anime?.titles?.russian ?? "").slice(0, 32);
  return `Смотрит ${title}${anime?.uhd ? " в 4К" : ""}`;
}

const save_for = (save, anime, episode) =>
  save &&
  Number(save.animeId) === anime?.id &&
  Number(save.episode) === Number(episode?.number)
    ? save
    : undefined;

// The player of the player page and the watch-together page: episode list, sources, playback,
// skip segments, progress saves and watch reports, keys. `keys_held` (a ref) is set while
// another control owns the keyboard: player keys then only show the controls. `on_key`, when
// given, hears every released key with whether it was a player key.
export function use_player({ events_slot, keys_held, on_key: key_heard } = {}) {
  const dispatch = useDispatch();
  const anime = useSelector(selectCurrentAnime);
  const episode = useSelector(selectCurrentEpisode);
  const translation = useSelector(selectCurrentTranslation);
  const quality = useSelector(selectCurrentQuality);
  const skips = useSelector(selectSkips);
  const pageProps = useSelector(selectPageProps);
  const internetInfo = useSelector(selectInternetInfo);
  const fullscreen = useSelector(selectFullscreen);

  const { model, view } = use_player_model();
  const [episodesInfo, set_episodes_info] = useState([]);
  const [menu, set_menu] = useState("");
  const video = useRef(null);
  const page = useRef(null);
  page.current ??= { video, engine: { current: null }, ticker: { current: null }, dispatch, model };

  // What timers and handlers read at the moment they run.
  const live = useRef({});
  live.current = { anime, episode, translation, fullscreen, events_slot, pageProps, internetInfo };
  const paused_ref = useRef(null);
  paused_ref.current ??= { get current() { return model.live.paused; } };
  // A quality left in the store by an earlier visit is not started.
  const quality_at_open = useRef(quality);

  const ops = page.current;
  const key_heard_ref = useRef(key_heard);
  key_heard_ref.current = key_heard;
  const seek = useCallback((t) => seek_to(ops, t), [ops]);
  const volume_to = useCallback((v) => set_volume(ops, v), [ops]);

  // The engine and the controls timer go with the page.
  useEffect(() => () => release_player(ops), [ops]);

  // Episode list of the current anime.
  useEffect(() => {
    if (!anime) return undefined;
    let current = true;
    fetch_external_episodes(anime.id)
      .then(({ data }) => {
        if (!current || !Array.isArray(data) || data.length === 0) return;
        set_episodes_info(data);
        const chosen = choose_start_episode(data, anime, live.current.pageProps?.watch_save);
        dispatch(setCurrentEpisode(chosen));
        dispatch(setCurrentTranslation(choose_translation(chosen)));
      })
      .catch((error) => console.log("Ошибка загрузки серий:", error?.message ?? error));
    return () => {
      current = false;
    };
  }, [anime, dispatch]);

  // Sources of the episode and translation. A list that arrives after either has changed again
  // is dropped: the newer request decides.
  useEffect(() => {
    if (!anime || !episode || !translation || episodesInfo.length === 0) return undefined;
    let current = true;
    dispatch(setPlayerMessage(LOADING_MESSAGE));
    seek_to(ops, 0);

    const apply_source_list = (list) => {
      if (!current) return;
      const sources = Array.isArray(list) ? list : [];
      if (sources.length > 0) set_menu("");
      dispatch(setCurrentQualities([...sources].sort(by_quality_desc)));
      const chosen = pick_source(sources);
      dispatch(setCurrentQuality(chosen));
      if (!chosen) {
        stop_playback(ops);
        dispatch(setPlayerMessage(NOT_FOUND_MESSAGE));
      }
      update_discord_activity(
        discord_details(anime),
        `${episode.number} серия (${translation.title})`,
      );
    };

    fetch_video_sources(anime.id, episode.number, translation.title, "")
      .then(apply_source_list)
      .catch((error) => {
        console.log("Ошибка загрузки источников:", error?.message ?? error);
        if (!current || live.current.internetInfo?.ip) return;
        load_cached_sources(anime.id, episode.number, translation.title)
          .then(apply_source_list)
          .catch(() => {});
      });
    return () => {
      current = false;
    };
  }, [anime, episode, translation, episodesInfo, dispatch, ops]);

  // A source chosen on this page starts once.
  useEffect(() => {
    if (!quality || quality === quality_at_open.current) return;
    quality_at_open.current = null;
    const { anime: a, episode: e, translation: t, pageProps: props } = live.current;
    if (!a || !e) return;
    start_playback(quality.src, ops, save_for(props?.watch_save, a, e));
    if (t && quality.quality) {
      dispatch(cancelTask({ title: download_title(a, e, t.title, quality.quality), src: "" }));
    }
  }, [quality, dispatch, ops]);

  useEffect(() => {
    if (video.current) video.current.playbackRate = view.speed;
  }, [view.speed]);

  // Skip segments of this episode and translation, as the settings choose them.
  const anime_id = anime?.id;
  const number = episode?.number;
  const title = translation?.title;
  useEffect(() => {
    if (anime_id === undefined || anime_id === null || number === undefined || number === null) {
      return undefined;
    }
    let current = true;
    fetch_skips(anime_id, number)
      .then(({ data }) => {
        if (!current) return;
        const category = globalThis.localStorage.getItem("skips_category") ?? "";
        dispatch(setSkips(choose_skips(data, title, category)));
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [anime_id, number, title, dispatch]);

  // Progress: saved and reported every 14.1 s, counted afresh for each episode and translation.
  useEffect(() => {
    const timer = setInterval(() => {
      const { time, duration } = model.live;
      if (!(time > 0)) return;
      const { anime: a, episode: e, translation: t, events_slot: slot } = live.current;
      save_episode_progress({
        anime_id: a?.id ?? 0,
        number: e?.number ?? 0,
        translation: t?.title,
        time: Math.round(time),
        duration: Math.round(duration),
      }).catch(() => {});
      send_watch_report(slot, { anime: a, episode: e, translation: t, time });
    }, PROGRESS_SAVE_MS);
    return () => clearInterval(timer);
  }, [anime_id, number, title, model]);

  // Keys, on release.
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
          if (live.current.fullscreen) toggle_fullscreen(dispatch, true);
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
  }, [dispatch, model, ops, keys_held]);

  return {
    dispatch, anime, episode, translation, quality, skips, fullscreen, model, view,
    episodesInfo, menu, set_menu, video, ops, seek, volume_to, paused_ref: paused_ref.current,
  };
}
