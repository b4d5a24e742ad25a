import { createSlice } from "@reduxjs/toolkit";

// The slice keeps its record one level down, under its own name: state.videos.videos.
export const initial_videos_state = {
  downloadTasks: [],
  tasksToCancel: [],
};

const videos_slice = createSlice({
  name: "videos",
  initialState: { videos: initial_videos_state },
  reducers: {
    addDownloadTask(state, action) {
      const task = action.payload;
      if (state.videos.downloadTasks.some((t) => t.title === task.title)) return;
      state.videos.downloadTasks.push(task);
    },
    removeTask(state, action) {
      const title = action.payload.title;
      state.videos.downloadTasks = state.videos.downloadTasks.filter((t) => t.title !== title);
    },
    cancelTask(state, action) {
      state.videos.tasksToCancel.push(action.payload);
    },
    setTasksToCancel(state, action) {
      state.videos.tasksToCancel = action.payload;
    },
    updateTaskStat(state, action) {
      const { title, done, all } = action.payload;
      const task = state.videos.downloadTasks.find((t) => t.title === title);
      if (!task) return;
      task.fragsDone = done;
      task.fragsAll = all;
      // A finished task stays finished even if a late report says otherwise.
      if (done === all && all > 0) task.done = true;
    },
  },
});

export const { addDownloadTask, removeTask, cancelTask, setTasksToCancel, updateTaskStat } =
  videos_slice.actions;

export const videos_reducer = videos_slice.reducer;

const videos_of = (state) => state.videos.videos;

export const selectDownloadTasks = (state) => videos_of(state).downloadTasks;
export const selectTasksToCancel = (state) => videos_of(state).tasksToCancel;
