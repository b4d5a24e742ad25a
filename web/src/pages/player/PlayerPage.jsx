import React, { useCallback, useEffect, useRef, useState } from "react";
import { useDispatch, useSelector } from "react-redux";
import { fetch_external_episodes, fetch_skips, save_episode_progress } from "../../api/endpoints.js";
import { update_discord_activity } from "../../bridge/discord.js";
import { Spinner } from "../../components/Spinner.jsx";
import { send_watch_report } from "../../sockets/watch_report.js";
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
} from "../../store/common_slice.js";
import { cancelTask } from "../../store/videos_slice.js";
import { download_title } from "../../player/downloads.js";
import { ManualSkipButton } from "../../player/ManualSkipButton.jsx";
import { LOADING_MESSAGE, NOT_FOUND_MESSAGE } from "../../player/messages.js";
import {
  release_player,
  seek_to,
  set_volume,
  start_playback,
  stop_playback,
  toggle_play,
} from "../../player/playback.js";
import { PlayerClock } from "../../player/PlayerClock.jsx";
import { PlayerIcon } from "../../player/PlayerIcon.jsx";
import { PlayerMessage } from "../../player/PlayerMessage.jsx";
import { PlayerSettingsMenu } from "../../player/PlayerSettingsMenu.jsx";
import { CONTROLS_VISIBLE, stored_volume, use_player_model } from "../../player/player_state.js";
import { SkipPrompt } from "../../player/SkipPrompt.jsx";
import {
  by_quality_desc,
  choose_skips,
  choose_start_episode,
  choose_translation,
  fetch_video_sources,
  load_cached_sources,
  next_episode_with_translation,
  pick_source,
} from "../../player/sources.js";
import { toggle_fullscreen, toggle_picture_in_picture } from "../../player/window_modes.js";
import { player_key_action } from "./player_keys.js";
import { Timeline } from "./Timeline.jsx";
import { VolumeBar } from "./VolumeBar.jsx";
import "../../player/player.css";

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

// Plays the episodes of the current anime with our own controls over the video.
export function PlayerPage({ wsRef, events_socket }) {
  const events_slot = wsRef ?? events_socket;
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
      if (!action) return;
      event.preventDefault();
      model.set({ countdown: CONTROLS_VISIBLE });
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
  }, [dispatch, model, ops]);

  const next = next_episode_with_translation(episode, episodesInfo, translation?.title);
  const { time, duration, paused, buffering, countdown, volume, speed, bufferTarget } = view;
  const loading =
    duration === 0 || typeof duration !== "number" || Number.isNaN(duration) ||
    typeof time !== "number" || Number.isNaN(time) || buffering;
  const toggle_panel = (panel) => set_menu(menu === "" ? panel : "");
  const quality_text =
    quality?.quality === 720 || quality?.quality === 1080 ? "HD" : quality?.quality === 2160 ? "4K" : null;

  return (
    <div
      className={fullscreen ? "video_container fullscreen" : "video_container"}
      style={{ cursor: countdown <= 0 ? "none" : undefined }}
      onMouseMove={() => model.set({ countdown: CONTROLS_VISIBLE })}
    >
      {loading && (
        <div className="video_container_loader_space">
          <Spinner size={23} color="#eee" />
        </div>
      )}
      <SkipPrompt
        uiOpacity={countdown}
        skips={skips ?? []}
        time={time}
        seek={seek}
        paused={paused}
        duration={duration}
        buff={buffering}
        pausedRef={paused_ref.current}
      />
      <PlayerMessage />
      <PlayerSettingsMenu
        settingsMenuState={menu}
        setSettingsMenuState={set_menu}
        uiOpacity={countdown}
        speed={speed}
        setSpeed={(s) => model.set({ speed: s })}
        episodesInfo={episodesInfo}
      />
      <div className="video_container_space" style={{ opacity: countdown }}>
        <div className="video_container_play_space3" onClick={() => toggle_play(ops)} />
        {time !== 0 && duration !== 0 && !buffering && (
          <div className="video_container_big_buttons">
            <button className="f_ui_btn_big" style={{ width: 45, height: 45 }} onClick={() => seek(time - 10)}>
              <PlayerIcon name="replay_10" />
            </button>
            <button className="f_ui_btn_big" onClick={() => toggle_play(ops)}>
              <PlayerIcon name={paused ? "play_arrow" : "pause"} />
            </button>
            <button className="f_ui_btn_big" style={{ width: 45, height: 45 }} onClick={() => seek(time + 10)}>
              <PlayerIcon name="forward_10" />
            </button>
          </div>
        )}
        <div className="video_container_footer_ui">
          <div className="video_container_footer_shadow" />
          <div className="footer_ui_row top_row">
            <VolumeBar volume={volume} set_volume={volume_to} />
            <PlayerClock time={time} duration={duration} buff={buffering} />
            <div className="footer_ui_right">
              <button
                className="f_ui_btn settings_button"
                onClick={() => set_menu(menu === "" ? "menu" : "")}
              >
                {quality_text && <span className="settings_button_quality_text">{quality_text}</span>}
                <PlayerIcon name="settings" />
              </button>
              <button className="f_ui_btn" onClick={() => toggle_picture_in_picture(video.current)}>
                <PlayerIcon name="picture_in_picture" />
              </button>
              <button className="f_ui_btn" onClick={() => toggle_fullscreen(dispatch, fullscreen)}>
                <PlayerIcon name="fullscreen" />
              </button>
            </div>
          </div>
          <Timeline time={time} duration={duration} bufferTarget={bufferTarget} skips={skips} seek={seek} />
          <div className="footer_ui_row bottom_row">
            <div className="bottom_row_left">
              <div className="bottom_row_episodes bottom_row_part" onClick={() => toggle_panel("episodes")}>
                <PlayerIcon name="horizontal_split" />
                <span>Сезоны и серии</span>
              </div>
              <div className="bottom_row_episodes bottom_row_part" onClick={() => toggle_panel("translations")}>
                <PlayerIcon name="language_japanese_kana" />
                <span>Озвучки</span>
              </div>
            </div>
            <div className="bottom_row_right">
              <ManualSkipButton seek={seek} time={time} />
              {next ? (
                <div
                  className="bottom_row_episodes bottom_row_part next_episode"
                  onClick={() => dispatch(setCurrentEpisode(next))}
                >
                  <PlayerIcon name="skip_next" />
                  <span>{`${next.number} серия`}</span>
                </div>
              ) : (
                <div className="bottom_row_episodes bottom_row_part next_episode last">
                  <span>Эта серия - последняя</span>
                </div>
              )}
            </div>
          </div>
        </div>
      </div>
      <video className="video_container_video" ref={video} autoPlay />
    </div>
  );
}
