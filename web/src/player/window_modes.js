import { current_window } from "../bridge/ipc.js";
import { setFullscreen } from "../store/common_slice.js";

// Fullscreen of the program's window (the title bar hides while it is on).
export async function toggle_fullscreen(dispatch, fullscreen) {
  const window = current_window();
  try {
    if (fullscreen) {
      await window.set_fullscreen(false);
      dispatch(setFullscreen(false));
    } else {
      await window.unmaximize();
      await window.set_fullscreen(true);
      dispatch(setFullscreen(true));
    }
  } catch (error) {
    console.log("Ошибка переключения полноэкранного режима:", error);
  }
}

export function toggle_picture_in_picture(video) {
  const doc = globalThis.document;
  const failed = (error) => console.log("Ошибка режима «картинка в картинке»:", error);
  try {
    if (doc.pictureInPictureElement) {
      Promise.resolve(doc.exitPictureInPicture()).catch(failed);
    } else if (doc.pictureInPictureEnabled && video) {
      Promise.resolve(video.requestPictureInPicture()).catch(failed);
    }
  } catch (error) {
    failed(error);
  }
}
