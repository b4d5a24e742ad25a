import { invoke } from "./ipc.js";

export async function update_discord_activity(details, stateText) {
  try {
    const disabled = globalThis.localStorage.getItem("discord_rich_presence_disabled") ?? "";
    if (disabled.length > 1) return;
    const reply = await invoke("update_rich_presence", {
      details,
      stateText,
      largeImage: "your_image_key",
    });
    console.log(reply);
  } catch (error) {
    console.log("Ошибка обновления Rich Presence:", error);
  }
}
