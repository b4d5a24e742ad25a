import React from "react";
import { toggle_fullscreen } from "../bridge/fullscreen.js";
import { pressable } from "../components/pressable.js";
import { Spinner } from "../components/Spinner.jsx";
import { setCurrentEpisode } from "../store/common_slice.js";
import { ManualSkipButton } from "./ManualSkipButton.jsx";
import { toggle_play } from "./playback.js";
import { PlayerClock } from "./PlayerClock.jsx";
import { PlayerIcon } from "./PlayerIcon.jsx";
import { PlayerMessage } from "./PlayerMessage.jsx";
import { PlayerSettingsMenu } from "./PlayerSettingsMenu.jsx";
import { CONTROLS_VISIBLE } from "./player_state.js";
import { SkipPrompt } from "./SkipPrompt.jsx";
import { next_episode_with_translation } from "./choice.js";
import { Timeline } from "./Timeline.jsx";
import { VolumeBar } from "./VolumeBar.jsx";
import { toggle_picture_in_picture } from "./window_modes.js";
import "./player.css";

// The video with our own controls over it, for the player `use_player` gives. `extra_class` is
// added to the container; `bottom_row`, when given, takes the place of the episode, translation,
// skip and next-episode buttons.
export function PlayerView({ player, extra_class, bottom_row }) {
  const { dispatch, episode, translation, quality, skips, fullscreen, model, view } = player;
  const { episodesInfo, menu, set_menu, video, ops, seek, volume_to, paused_ref } = player;
  const next = next_episode_with_translation(episode, episodesInfo, translation?.title);
  const { time, duration, paused, buffering, countdown, volume, speed, bufferTarget } = view;
  const loading =
    duration === 0 || typeof duration !== "number" || Number.isNaN(duration) ||
    typeof time !== "number" || Number.isNaN(time) || buffering;
  const toggle_panel = (panel) => set_menu(menu === "" ? panel : "");
  const quality_text =
    quality?.quality === 720 || quality?.quality === 1080 ? "HD" : quality?.quality === 2160 ? "4K" : null;

  const container_class = ["video_container", extra_class, fullscreen && "fullscreen"].filter(Boolean).join(" ");
  return (
    <div
      className={container_class}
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
        pausedRef={paused_ref}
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
      <div className={`video_container_space${countdown > 0 ? "" : " faded"}`} style={{ opacity: countdown }}>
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
            {bottom_row ?? (
              <>
                <div className="bottom_row_left">
                  <div className="bottom_row_episodes bottom_row_part" {...pressable(() => toggle_panel("episodes"))}>
                    <PlayerIcon name="horizontal_split" />
                    <span>Сезоны и серии</span>
                  </div>
                  <div className="bottom_row_episodes bottom_row_part" {...pressable(() => toggle_panel("translations"))}>
                    <PlayerIcon name="language_japanese_kana" />
                    <span>Озвучки</span>
                  </div>
                </div>
                <div className="bottom_row_right">
                  <ManualSkipButton seek={seek} time={time} />
                  {next ? (
                    <div
                      className="bottom_row_episodes bottom_row_part next_episode"
                      {...pressable(() => dispatch(setCurrentEpisode(next)))}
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
              </>
            )}
          </div>
        </div>
      </div>
      <video className="video_container_video" ref={video} autoPlay />
    </div>
  );
}
