import React, { useEffect } from "react";
import { useDispatch, useStore } from "react-redux";
import { selectCurrentPageLoading, setPage2 } from "../store/common_slice.js";
import { Spinner } from "./Spinner.jsx";

export const LOADING_STEP_MS = 500;

// Completes a page switch 500 ms after it was asked for. A second request within that time
// replaces the first: the step completes whichever request is the latest when it fires.
export function LoadingPage() {
  const dispatch = useDispatch();
  const store = useStore();
  useEffect(() => {
    const timer = setTimeout(() => {
      dispatch(setPage2(selectCurrentPageLoading(store.getState())));
    }, LOADING_STEP_MS);
    return () => clearTimeout(timer);
  }, [dispatch, store]);
  return (
    <div className="loading_page">
      <Spinner size={77} color="#aaa" />
    </div>
  );
}
