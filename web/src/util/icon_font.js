// Icons are ligatures of a web font that may never arrive (offline, blocked). Until a face of
// that family has loaded, the body carries no "icons-ready" class and the style sheet shows
// each icon's fallback glyph instead of its ligature name.
const ICON_FAMILY = "Material Symbols Rounded";

function icon_font_loaded(fonts) {
  for (const face of fonts) {
    if (face.family.replace(/["']/g, "") === ICON_FAMILY && face.status === "loaded") return true;
  }
  return false;
}

export function watch_icon_font(doc = document) {
  const fonts = doc.fonts;
  if (!fonts) return;
  const update = () => doc.body.classList.toggle("icons-ready", icon_font_loaded(fonts));
  fonts.addEventListener?.("loadingdone", update);
  fonts.ready.then(update).catch(() => {});
  update();
}
