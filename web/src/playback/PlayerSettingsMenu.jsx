import React from "react";
import { useDispatch, useSelector } from "react-redux";
import {
  selectCurrentQualities,
  selectCurrentQuality,
  selectUserInfo,
  setCurrentQuality,
  setPage,
} from "../store/common_slice.js";
import { menu_content_class, menu_panel_class, PLAYBACK_SPEEDS } from "./menu_classes.js";
import { PlayerEpisodeList } from "./PlayerEpisodeList.jsx";
import { PlayerIcon } from "./PlayerIcon.jsx";
import { PlayerTranslationList } from "./PlayerTranslationList.jsx";
import { quality_suffix } from "../sources/quality.js";

function Entry({ icon, text, onClick, className = "button" }) {
  return (
    <button className={className} onClick={onClick}>
      {icon && <PlayerIcon name={icon} />}
      <span>{text}</span>
    </button>
  );
}

const BACKLESS_STATES = new Set(["menu", "episodes", "translations"]);

export function PlayerSettingsMenu({
  settingsMenuState,
  setSettingsMenuState,
  uiOpacity,
  speed,
  setSpeed,
  episodesInfo,
}) {
  const dispatch = useDispatch();
  const qualities = useSelector(selectCurrentQualities);
  const quality = useSelector(selectCurrentQuality);
  const userInfo = useSelector(selectUserInfo);
  const state = settingsMenuState;
  if (!state) return null;
  const close = () => setSettingsMenuState("");

  let content = null;
  if (state === "menu") {
    content = (
      <>
        <Entry icon="slow_motion_video" text="Скорость воспроизведения" onClick={() => setSettingsMenuState("speed")} />
        <Entry icon="high_quality" text="Качество" onClick={() => setSettingsMenuState("quality")} />
        <Entry icon="more_horiz" text="Остальное" onClick={() => setSettingsMenuState("other")} />
      </>
    );
  } else if (state === "quality") {
    content = (qualities ?? []).map((source, index) => (
      <button
        key={`${source.src}-${index}`}
        className={source.src === quality?.src ? "qua_button button active" : "qua_button button"}
        onClick={() => {
          dispatch(setCurrentQuality(source));
          close();
        }}
      >
        <span className="qua_button_quality">{quality_suffix(source.quality)}</span>
        {Array.isArray(source.tags) && source.tags.length > 0 && (
          <div className="tags">
            {source.tags.map((tag, i) => (
              <span key={i} className="tag">
                {tag}
              </span>
            ))}
          </div>
        )}
      </button>
    ));
  } else if (state === "speed") {
    content = PLAYBACK_SPEEDS.map((value) => (
      <button
        key={value}
        className={value === speed ? "button active" : "button"}
        onClick={() => {
          setSpeed(value);
          close();
        }}
      >
        {value}
      </button>
    ));
  } else if (state === "episodes") {
    content = <PlayerEpisodeList episodesInfo={episodesInfo} />;
  } else if (state === "translations") {
    content = <PlayerTranslationList />;
  } else if (state === "other") {
    content = (
      <>
        <Entry icon="deployed_code_account" text="Информация для разработчиков" onClick={() => setSettingsMenuState("test")} />
        <Entry
          icon="deployed_code_account"
          text="Сменить плеер на Kodik"
          onClick={() => dispatch(setPage({ page: "player-kodik" }))}
        />
      </>
    );
  } else if (state === "test") {
    content = <p className="test_info">{`ui: ${JSON.stringify(userInfo)}`}</p>;
  }

  return (
    <>
      <div className="video_obj_close" onClick={close} />
      {/* Faded with the controls, it takes no clicks: one there closes the menu, as outside it. */}
      <div
        className={menu_panel_class(state)}
        style={{ opacity: uiOpacity, pointerEvents: uiOpacity > 0 ? undefined : "none" }}
      >
        <div className={menu_content_class(state)}>
          {!BACKLESS_STATES.has(state) && (
            <Entry icon="arrow_back" text="Назад" onClick={() => setSettingsMenuState("menu")} />
          )}
          {content}
        </div>
      </div>
    </>
  );
}
