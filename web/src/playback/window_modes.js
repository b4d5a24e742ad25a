// Picture-in-picture of the player's video; fullscreen is the window's (bridge/fullscreen.js).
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
