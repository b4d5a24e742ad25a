import React from "react";
import { PlayerIcon } from "./PlayerIcon.jsx";
import { use_pointer_bar } from "./use_pointer_bar.js";

export function VolumeBar({ volume, set_volume }) {
  const { bar, cursor, hover, width, handlers } = use_pointer_bar((x, w) => set_volume((x / w) * 100));
  const w = width();
  return (
    <div className="volume_group">
      {volume === 0 ? (
        <button className="f_ui_btn" onClick={() => set_volume(75)}>
          <PlayerIcon name="no_sound" />
        </button>
      ) : (
        <button className="f_ui_btn" onClick={() => set_volume(0)}>
          <PlayerIcon name="volume_up" />
        </button>
      )}
      <div className="volume_timeline" ref={bar} {...handlers}>
        <div className="volume_timeline_current" style={{ width: `${volume}%` }}>
          <div className="current_circle" />
        </div>
        {hover && (
          <div
            className="volume_timeline_cursor"
            style={{ left: `${w > 0 ? Math.max(0, Math.min(100, (cursor / w) * 100)) : 0}%` }}
          />
        )}
      </div>
    </div>
  );
}
