import React from "react";

// Glyphs shown while the icon font is unavailable (it comes from a web-font service). Every
// icon keeps its box, so a missing font never leaves an empty or overflowing button.
const FALLBACK_GLYPHS = {
  arrow_back: "←",
  arrow_forward: "→",
  home: "⌂",
  minimize: "–",
  stop: "□",
  close: "✕",
  search: "⌕",
  bookmark: "★",
  group_search: "☺",
  settings: "⚙",
  logout: "⏻",
  check: "✓",
  download: "↓",
  play_arrow: "▶",
  pause: "❚❚",
  delete: "✕",
  add: "+",
  edit: "✎",
  more_vert: "⋮",
  expand_more: "▾",
  expand_less: "▴",
  chevron_left: "‹",
  chevron_right: "›",
  fullscreen: "⛶",
  volume_up: "♪",
  image: "▣",
  arrow_left_alt: "←",
};

export const fallback_glyph = (name) => FALLBACK_GLYPHS[name] ?? "•";

export function Icon({ name, className = "", style }) {
  return (
    <span
      className={`material-symbols-rounded ${className}`.trim()}
      data-fallback={fallback_glyph(name)}
      aria-hidden="true"
      style={style}
    >
      {name}
    </span>
  );
}
