import { configureStore } from "@reduxjs/toolkit";
import { common_reducer } from "./common_slice.js";
import { videos_reducer } from "./videos_slice.js";

// A fresh store with the application's reducers; app_store is the one instance of the running
// page, tests make their own.
export function create_store(preloaded_state) {
  return configureStore({
    reducer: { common: common_reducer, videos: videos_reducer },
    preloadedState: preloaded_state,
  });
}
