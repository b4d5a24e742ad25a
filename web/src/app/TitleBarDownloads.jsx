import React, { useMemo } from "react";
import { useDispatch, useSelector } from "react-redux";
import { downloading_caption } from "../components/downloading_caption.js";
import { selectDownloadTasks } from "../store/videos_slice.js";
import { open_page } from "../store/navigation.js";

export function TitleBarDownloads() {
  const dispatch = useDispatch();
  const tasks = useSelector(selectDownloadTasks);
  const running = useMemo(() => tasks.filter((task) => task.done !== true), [tasks]);
  if (running.length === 0) return null;
  return (
    <button
      type="button"
      className="titlebar-button titlebar-downloads"
      onClick={() => dispatch(open_page("my", { tab: "downloads" }))}
    >
      <span className="loader_horiz" />
      <span className="titlebar-text">{downloading_caption(running.length)}</span>
    </button>
  );
}
