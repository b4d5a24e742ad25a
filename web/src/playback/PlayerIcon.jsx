import React from "react";
import { fallback_glyph } from "../components/Icon.jsx";

// Glyphs for the player's icons while the icon font is unavailable.
const PLAYER_GLYPHS = {
  replay_10: "↺",
  forward_10: "↻",
  play_arrow: "▶",
  pause: "❚❚",
  no_sound: "✕",
  volume_up: "♪",
  settings: "⚙",
  picture_in_picture: "▣",
  fullscreen: "⤢",
  horizontal_split: "☰",
  language_japanese_kana: "Aa",
  skip_next: "⇥",
  fast_forward: "»",
  arrow_back: "←",
  slow_motion_video: "◔",
  high_quality: "HQ",
  more_horiz: "…",
  deployed_code_account: "⚙",
  download_done: "✓",
  supervisor_account: "☺",
};

export function PlayerIcon({ name, className = "", style }) {
  return (
    <span
      className={`material-symbols-rounded ${className}`.trim()}
      data-fallback={PLAYER_GLYPHS[name] ?? fallback_glyph(name)}
      aria-hidden="true"
      style={style}
    >
      {name}
    </span>
  );
}
