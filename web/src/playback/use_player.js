import { useCallback, useEffect, useRef, useState } from "react";
import { useDispatch, useSelector } from "react-redux";
import {
  selectCurrentAnime,
  selectCurrentEpisode,
  selectCurrentQuality,
  selectCurrentTranslation,
  selectFullscreen,
  selectInternetInfo,
  selectPageProps,
  selectSkips,
} from "../store/common_slice.js";
import { load_engine_library } from "./engine_library.js";
import { release_player, seek_to, set_volume } from "./playback.js";
import { use_player_model } from "./player_state.js";
import { use_episode_list } from "./use_episode_list.js";
import { use_episode_sources } from "./use_episode_sources.js";
import { use_player_keys } from "./use_player_keys.js";
import { use_progress_reports } from "./use_progress_reports.js";
import { use_skip_segments } from "./use_skip_segments.js";
import { use_source_start } from "./use_source_start.js";

export { discord_details } from "./discord_activity.js";
export { PROGRESS_SAVE_MS } from "./use_progress_reports.js";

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
  const [menu, set_menu] = useState("");
  const video = useRef(null);
  const page = useRef(null);
  page.current ??= { video, engine: { current: null }, ticker: { current: null }, dispatch, model };

  // What timers and handlers read at the moment they run.
  const live = useRef({});
  live.current = { anime, episode, translation, fullscreen, events_slot, pageProps, internetInfo };
  const paused_ref = useRef(null);
  paused_ref.current ??= { get current() { return model.live.paused; } };

  const ops = page.current;
  const seek = useCallback((t) => seek_to(ops, t), [ops]);
  const volume_to = useCallback((v) => set_volume(ops, v), [ops]);

  // The engine and the controls timer go with the page; its chunk loads while the episode's
  // sources are asked for.
  useEffect(() => {
    load_engine_library().catch(() => {});
    return () => release_player(ops);
  }, [ops]);

  const episodesInfo = use_episode_list(anime, dispatch, live);
  use_episode_sources({ anime, episode, translation, episodesInfo, dispatch, ops, set_menu, live });
  use_source_start(quality, dispatch, ops, live);

  useEffect(() => {
    if (video.current) video.current.playbackRate = view.speed;
  }, [view.speed]);

  const key = { anime_id: anime?.id, number: episode?.number, title: translation?.title };
  use_skip_segments(key.anime_id, key.number, key.title, dispatch);
  use_progress_reports(key, model, live);
  use_player_keys({ dispatch, model, ops, live, keys_held, key_heard });

  return {
    dispatch, anime, episode, translation, quality, skips, fullscreen, model, view,
    episodesInfo, menu, set_menu, video, ops, seek, volume_to, paused_ref: paused_ref.current,
  };
}
