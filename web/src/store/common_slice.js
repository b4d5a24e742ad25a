import { createSlice } from "@reduxjs/toolkit";

// The slice keeps its record one level down, under its own name: state.common.common.
export const MAX_HISTORY_ENTRIES = 15;

export const initial_common_state = {
  theme: "",
  fullscreen: false,
  currentPage: "index",
  currentPageLoading: { page: "index" },
  pageProps: {},
  pagesHistory: [],
  // currentHistoryId stays absent until the first completed switch.
  currentAnime: undefined,
  currentEpisode: undefined,
  currentTranslation: undefined,
  currentQualities: undefined,
  currentQuality: undefined,
  skips: undefined,
  playerMessage: undefined,
  homePageLists: [],
  userInfo: undefined,
  internetInfo: undefined,
};

const field_setter = (field) => (state, action) => {
  state.common[field] = action.payload;
};

const common_slice = createSlice({
  name: "common",
  initialState: { common: initial_common_state },
  reducers: {
    setTheme: field_setter("theme"),
    setFullscreen: field_setter("fullscreen"),
    setPage(state, action) {
      state.common.currentPage = "loading";
      state.common.currentPageLoading = action.payload;
    },
    setPage2(state, action) {
      const request = action.payload;
      const common = state.common;
      common.currentPage = request.page;
      if (request.hisId) {
        common.currentHistoryId = request.hisId;
        return;
      }
      const t = Date.now();
      if (common.pagesHistory.length >= MAX_HISTORY_ENTRIES) {
        common.pagesHistory.splice(0, common.pagesHistory.length - MAX_HISTORY_ENTRIES + 1);
      }
      common.pagesHistory.push({ id: t, page: request.page, props: common.pageProps });
      common.currentHistoryId = t;
    },
    setPageProps: field_setter("pageProps"),
    setCurrentAnime: field_setter("currentAnime"),
    setCurrentEpisode: field_setter("currentEpisode"),
    setCurrentTranslation: field_setter("currentTranslation"),
    setCurrentQualities: field_setter("currentQualities"),
    setCurrentQuality: field_setter("currentQuality"),
    setSkips: field_setter("skips"),
    setPlayerMessage: field_setter("playerMessage"),
    setUserInfo: field_setter("userInfo"),
    setInternetInfo: field_setter("internetInfo"),
    addHomeBlock(state, action) {
      const block = action.payload;
      const others = state.common.homePageLists.filter((b) => b.title !== block.title);
      state.common.homePageLists = [...others, block];
    },
  },
});

export const {
  setTheme,
  setFullscreen,
  setPage,
  setPage2,
  setPageProps,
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

const common_of = (state) => state.common.common;

export const selectTheme = (state) => common_of(state).theme;
export const selectFullscreen = (state) => common_of(state).fullscreen;
export const selectCurrentPage = (state) => common_of(state).currentPage;
export const selectCurrentPageLoading = (state) => common_of(state).currentPageLoading;
export const selectPageProps = (state) => common_of(state).pageProps;
export const selectPagesHistory = (state) => common_of(state).pagesHistory;
export const selectCurrentHistoryId = (state) => common_of(state).currentHistoryId;
export const selectCurrentAnime = (state) => common_of(state).currentAnime;
export const selectCurrentEpisode = (state) => common_of(state).currentEpisode;
export const selectCurrentTranslation = (state) => common_of(state).currentTranslation;
export const selectCurrentQualities = (state) => common_of(state).currentQualities;
export const selectCurrentQuality = (state) => common_of(state).currentQuality;
export const selectSkips = (state) => common_of(state).skips;
export const selectPlayerMessage = (state) => common_of(state).playerMessage;
export const selectHomePageLists = (state) => common_of(state).homePageLists;
export const selectUserInfo = (state) => common_of(state).userInfo;
export const selectInternetInfo = (state) => common_of(state).internetInfo;
