import { common_of, field_setter } from "./common_record.js";

// The page shown, the request the loading step completes, the page's properties and the history
// the title bar walks.
export const MAX_HISTORY_ENTRIES = 15;

export const page_initial = {
  currentPage: "index",
  currentPageLoading: { page: "index" },
  pageProps: {},
  pagesHistory: [],
  // currentHistoryId stays absent until the first completed switch.
};

export const page_reducers = {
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
  // The pages and their history belong to the user who opened them: when that user is gone, the
  // next one starts on the home page with no way back into the last one's pages.
  leavePages(state) {
    Object.assign(state.common, page_initial);
    delete state.common.currentHistoryId;
  },
};

export const selectCurrentPage = (state) => common_of(state).currentPage;
export const selectCurrentPageLoading = (state) => common_of(state).currentPageLoading;
export const selectPageProps = (state) => common_of(state).pageProps;
export const selectPagesHistory = (state) => common_of(state).pagesHistory;
export const selectCurrentHistoryId = (state) => common_of(state).currentHistoryId;
