import { setFullscreen } from "../store/common_slice.js";
import { current_window } from "./ipc.js";

// Fullscreen of the program's window (the title bar hides while it is on). The app frame leaves
// it to make the frame whole again; the players switch it. The store's flag follows the window
// only once the window has done it; a failure is logged and leaves the flag as it was.
const failed = (error) => console.log("Ошибка переключения полноэкранного режима:", error);

export async function leave_fullscreen(dispatch) {
  const window = current_window();
  try {
    await window.set_fullscreen(false);
    dispatch(setFullscreen(false));
  } catch (error) {
    failed(error);
  }
}

export async function enter_fullscreen(dispatch) {
  const window = current_window();
  try {
    await window.unmaximize();
    await window.set_fullscreen(true);
    dispatch(setFullscreen(true));
  } catch (error) {
    failed(error);
  }
}

// `fullscreen` is the flag as it stands: true leaves, false enters.
export const toggle_fullscreen = (dispatch, fullscreen) =>
  fullscreen ? leave_fullscreen(dispatch) : enter_fullscreen(dispatch);
