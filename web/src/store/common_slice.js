import { createSlice } from "@reduxjs/toolkit";
import { home_initial, home_reducers } from "./common/home_fields.js";
import { page_initial, page_reducers } from "./common/page_fields.js";
import { playing_initial, playing_reducers } from "./common/playing_fields.js";
import { session_initial, session_reducers } from "./common/session_fields.js";
import { window_initial, window_reducers } from "./common/window_fields.js";

// The slice "common", made of its groups of fields (common/): one slice, so its record stays one
// (state.common.common) and every action's type stays "common/" and the reducer's name.
export { MAX_HISTORY_ENTRIES } from "./common/page_fields.js";

export const initial_common_state = {
  ...window_initial,
  ...page_initial,
  ...playing_initial,
  ...home_initial,
  ...session_initial,
};

const common_slice = createSlice({
  name: "common",
  initialState: { common: initial_common_state },
  reducers: {
    ...window_reducers,
    ...page_reducers,
    ...playing_reducers,
    ...session_reducers,
    ...home_reducers,
  },
});

export const {
  setTheme,
  setFullscreen,
  setPage,
  setPage2,
  setPageProps,
  leavePages,
  setCurrentAnime,
  setCurrentEpisode,
  setCurrentTranslation,
  setCurrentQualities,
  setCurrentQuality,
  setSkips,
  setPlayerMessage,
  setUserInfo,
  setInternetInfo,
  addHomeBlock,
} = common_slice.actions;

export const common_reducer = common_slice.reducer;

export { selectHomePageLists } from "./common/home_fields.js";
export {
  selectCurrentHistoryId,
  selectCurrentPage,
  selectCurrentPageLoading,
  selectPageProps,
  selectPagesHistory,
} from "./common/page_fields.js";
export {
  selectCurrentAnime,
  selectCurrentEpisode,
  selectCurrentQualities,
  selectCurrentQuality,
  selectCurrentTranslation,
  selectPlayerMessage,
  selectSkips,
} from "./common/playing_fields.js";
export { selectInternetInfo, selectUserInfo } from "./common/session_fields.js";
export { selectFullscreen, selectTheme } from "./common/window_fields.js";
