import { post_media_upload } from "../api/endpoints.js";
import { resize_image } from "./resize_image.js";

export const AVATAR_SIZE = 250;
const KIND_TITLES = { avatar: "Аватар", banner: "Баннер" };

export const upload_done_text = (kind) => `${KIND_TITLES[kind] ?? ""} будет обновлен в скором времени`;
export const UPLOAD_FAILED_TEXT = "Произошла ошибка";

const read_data_url = (blob) =>
  new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });

// A banner and a GIF avatar go as chosen; any other avatar as a 250 × 250 PNG.
export async function image_to_send(file, kind, images) {
  if (kind === "banner" || file.type === "image/gif") return { image: file, name: file.name };
  return { image: await resize_image(file, AVATAR_SIZE, AVATAR_SIZE, images), name: "avatar.png" };
}

// Uploads the file chosen in the input for the signed-in user. `on_start` is told once a file was
// chosen, `on_preview` gets the sent image as a data URL, `on_status` the outcome's text. A file
// that is no image sends nothing.
export async function upload_profile_image(
  event,
  kind,
  { on_start = () => {}, on_preview = () => {}, on_status = () => {}, images } = {},
) {
  const input = event?.target;
  const file = input?.files?.[0];
  if (!file) return;
  on_start();
  // Choosing the same file again is a new choice.
  if (input) input.value = "";
  let sent;
  try {
    sent = await image_to_send(file, kind, images);
  } catch (error) {
    console.log("Изображение не читается:", error?.message ?? error?.type ?? error);
    return;
  }
  read_data_url(sent.image).then(on_preview, () => {});
  const form = new FormData();
  form.append("upload", sent.image, sent.name);
  try {
    await post_media_upload(kind, form);
    on_status(upload_done_text(kind));
  } catch (error) {
    console.log("Ошибка загрузки изображения:", error?.message ?? error);
    on_status(UPLOAD_FAILED_TEXT);
  }
}
