import React, { useEffect } from "react";
import { useDispatch, useSelector } from "react-redux";
import { current_window } from "../bridge/ipc.js";
import { Icon } from "../components/Icon.jsx";
import { selectPagesHistory } from "../store/common_slice.js";
import { go_back, go_forward, go_home } from "../store/navigation.js";
import { TitleBarDownloads } from "./TitleBarDownloads.jsx";

// The shell moves the window when the bar's empty parts are dragged and toggles maximisation
// on a double click (the window has no system caption).
const DRAG_REGION = { "data-velmora-drag-region": "" };

function TitleBarButton({ icon, label, onClick }) {
  return (
    <button type="button" className="titlebar-button" aria-label={label} title={label} onClick={onClick}>
      <Icon name={icon} />
    </button>
  );
}

// Window calls that fail are not reported: the button simply has no effect.
const ignore_failure = (call) => () => call().catch(() => {});

export function TitleBar() {
  const dispatch = useDispatch();
  const history = useSelector(selectPagesHistory);
  useEffect(() => {
    console.log("his", history);
  }, [history]);
  const window_calls = current_window();
  return (
    <div className="titlebar" {...DRAG_REGION}>
      <div className="titlebar-group titlebar-left" {...DRAG_REGION}>
        <TitleBarButton icon="arrow_back" label="Назад" onClick={() => dispatch(go_back())} />
        <TitleBarButton icon="arrow_forward" label="Вперёд" onClick={() => dispatch(go_forward())} />
        <TitleBarButton icon="home" label="Главная" onClick={() => dispatch(go_home())} />
        <TitleBarDownloads />
      </div>
      <div className="titlebar-group titlebar-right" {...DRAG_REGION}>
        <TitleBarButton icon="minimize" label="Свернуть" onClick={ignore_failure(window_calls.minimize)} />
        <TitleBarButton
          icon="stop"
          label="Развернуть"
          onClick={ignore_failure(window_calls.toggle_maximize)}
        />
        <TitleBarButton icon="close" label="Закрыть" onClick={ignore_failure(window_calls.close)} />
      </div>
    </div>
  );
}
