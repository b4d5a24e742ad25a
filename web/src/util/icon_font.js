// Icons are ligatures of a web font: the service's, or the local copy behind it when the service
// cannot be reached. Until a face of either family has loaded, the body carries no "icons-ready"
// class and the style sheet shows each icon's fallback glyph instead of its ligature name.
const ICON_FAMILIES = ["Material Symbols Rounded", "Velmora Material Symbols Rounded"];

const is_icon_face = (face) => ICON_FAMILIES.includes(face.family.replace(/["']/g, ""));

function icon_font_loaded(fonts) {
  for (const face of fonts) {
    if (is_icon_face(face) && face.status === "loaded") return true;
  }
  return false;
}

export function watch_icon_font(doc = document) {
  const fonts = doc.fonts;
  if (!fonts) return;
  const update = () => doc.body.classList.toggle("icons-ready", icon_font_loaded(fonts));
  // A face that the page's own layout loads settles its `loaded` promise, but WebKit sends no
  // "loadingdone" for it, and `ready` may already have settled before the first layout asked
  // for the face: each icon face known now is watched itself.
  for (const face of fonts) {
    if (is_icon_face(face)) face.loaded?.then(update, () => {});
  }
  fonts.addEventListener?.("loadingdone", update);
  fonts.ready.then(update).catch(() => {});
  update();
}
