import { common_of, field_setter } from "./common_record.js";

// The window's look: the theme, and whether the window is in fullscreen (the title bar hidden).
export const window_initial = {
  theme: "",
  fullscreen: false,
};

export const window_reducers = {
  setTheme: field_setter("theme"),
  setFullscreen: field_setter("fullscreen"),
};

export const selectTheme = (state) => common_of(state).theme;
export const selectFullscreen = (state) => common_of(state).fullscreen;
