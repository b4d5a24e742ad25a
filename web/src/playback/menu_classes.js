// Class names of the settings menu's panel and content for each menu state.
const NAMED_PANELS = new Set(["speed", "quality", "other", "episodes", "translations"]);

export function menu_panel_class(state) {
  return NAMED_PANELS.has(state) ? `settings video_obj ${state}` : "settings video_obj";
}

export function menu_content_class(state) {
  return state === "menu" ? "video_obj_content menu" : "video_obj_content";
}

export const PLAYBACK_SPEEDS = [0.25, 0.5, 1, 1.25, 1.5, 2];
