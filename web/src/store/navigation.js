import {
  selectCurrentHistoryId,
  selectPagesHistory,
  setPage,
  setPageProps,
} from "./common_slice.js";

// The title bar's history walk. Each function is a thunk: dispatch(go_back()).

function history_position(state) {
  const id = selectCurrentHistoryId(state) ?? 0;
  return selectPagesHistory(state).findIndex((entry) => entry.id === id);
}

function restore_entry(dispatch, entry) {
  dispatch(setPageProps(entry.props));
  dispatch(setPage({ page: entry.page, hisId: entry.id }));
}

export function go_home() {
  return (dispatch) => {
    dispatch(setPage({ page: "index" }));
    dispatch(setPageProps(undefined));
  };
}

export function go_back() {
  return (dispatch, get_state) => {
    const state = get_state();
    const position = history_position(state);
    const entry = selectPagesHistory(state)[position - 1];
    if (entry) restore_entry(dispatch, entry);
    else dispatch(go_home());
  };
}

export function go_forward() {
  return (dispatch, get_state) => {
    const state = get_state();
    const history = selectPagesHistory(state);
    const position = history_position(state);
    const entry = history[position + 1];
    if (entry) restore_entry(dispatch, entry);
  };
}

// An ordinary navigation: the page's properties first (when it takes any), then the request.
export function open_page(page, props) {
  return (dispatch) => {
    if (props !== undefined) dispatch(setPageProps(props));
    dispatch(setPage({ page }));
  };
}
