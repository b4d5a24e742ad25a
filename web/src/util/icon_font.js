// Icons are ligatures of a web font: the service's, or the local copy behind it when the service
// cannot be reached. Until a face of either family has loaded, the body carries no "icons-ready"
// class and the style sheet shows each icon's fallback glyph instead of its ligature name.
const LOCAL_ICON_FAMILY = "Velmora Material Symbols Rounded";
const ICON_FAMILIES = ["Material Symbols Rounded", LOCAL_ICON_FAMILY];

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
  // for the face: each icon face is watched itself. The style sheet draws fallback glyphs until
  // the class is set, so the page's layout may never ask for the face at all: the local face is
  // loaded here, once the style sheets that declare it are in (the window's load).
  const watch_faces = () => {
    for (const face of fonts) {
      if (is_icon_face(face)) face.loaded?.then(update, () => {});
    }
    fonts.load?.(`1em "${LOCAL_ICON_FAMILY}"`, "home").then(update, () => {});
  };
  fonts.addEventListener?.("loadingdone", update);
  fonts.ready.then(update).catch(() => {});
  watch_faces();
  const view = doc.defaultView;
  if (doc.readyState !== "complete") view?.addEventListener?.("load", watch_faces, { once: true });
  update();
}
