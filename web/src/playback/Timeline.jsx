import React from "react";
import { format_clock_with_moment } from "./skips.js";
import { use_pointer_bar } from "./use_pointer_bar.js";

const share = (part, whole) => (whole > 0 && Number.isFinite(part) ? (part / whole) * 100 : 0);
const percent = (value) => `${Math.max(0, Math.min(100, value))}%`;

// Played part, buffer, cursor with its time (and the moment it falls in) and the skip segments.
export function Timeline({ time, duration, bufferTarget, skips, seek }) {
  const { bar, cursor, hover, width, handlers } = use_pointer_bar((x, w) =>
    seek((duration / 100) * ((x / w) * 100)),
  );
  const w = width();
  const played = percent(share(time, duration));
  const cursor_seconds = w > 0 ? Math.round((cursor / w) * duration) : 0;
  return (
    <div className="ui_timeline" ref={bar} {...handlers}>
      <div className="ui_timeline_buffer" style={{ width: percent(share(bufferTarget, duration)) }} />
      {(skips ?? []).map((s, i) => (
        <div
          key={s.id ?? i}
          className="ui_timeline_highlight"
          style={{ left: percent(share(s.from, duration)), width: percent(share(s.to - s.from, duration)) }}
        />
      ))}
      <div className="ui_timeline_current" style={{ width: played }} />
      <div className="ui_timeline_current_current_circle" style={{ width: played }}>
        <div className="current_circle" />
      </div>
      {hover && (
        <div className="ui_timeline_cursor" style={{ left: percent(share(cursor, w)) }}>
          <span className="cursor_time">{format_clock_with_moment(cursor_seconds, skips ?? [])}</span>
        </div>
      )}
    </div>
  );
}
