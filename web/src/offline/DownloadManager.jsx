import { useEffect, useRef } from "react";
import { useDispatch, useSelector, useStore } from "react-redux";
import { selectCurrentPage } from "../store/common_slice.js";
import { addDownloadTask, selectDownloadTasks, selectTasksToCancel } from "../store/videos_slice.js";
import { load_download_tasks_without, save_download_tasks } from "./download_tasks_file.js";
import { run_download_task } from "./download_run.js";
import { failed_downloads } from "./failed_downloads.js";

export const METER_RESET_MS = 60000;

// Runs every download; renders nothing. Mounted once by App, signed in or not.
export function DownloadManager() {
  const dispatch = useDispatch();
  const store = useStore();
  const tasks = useSelector(selectDownloadTasks);
  const shared = useRef(null);
  if (shared.current === null) {
    // Runs read the latest store values at each segment, not those of the moment they began.
    const views = {
      tasksToCancel: () => selectTasksToCancel(store.getState()),
      currentPage: () => selectCurrentPage(store.getState()),
    };
    shared.current = {
      dispatch,
      views,
      meter: { mib: 0 },
      started: new Map(),
      ended: new Map(),
      on_failed: (task, reason) => {
        if (reason !== "playlist") failed_downloads.add(task);
      },
    };
  }

  useEffect(() => {
    const meter = shared.current.meter;
    meter.mib = 0;
    const timer = setInterval(() => {
      meter.mib = 0;
    }, METER_RESET_MS);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    const context = shared.current;
    console.log("download tasks", tasks.map((t) => t.title));
    if (tasks.length === 0) {
      load_download_tasks_without((title) => context.ended.has(title)).then((saved) => {
        for (const task of saved) if (task?.done !== true) dispatch(addDownloadTask(task));
      });
    } else {
      save_download_tasks(tasks);
    }
    for (const task of tasks) {
      if (context.started.has(task.title)) continue;
      context.started.set(task.title, task);
      failed_downloads.dismiss(task.title);
      run_download_task(task, context);
    }
  }, [tasks, dispatch]);

  return null;
}
