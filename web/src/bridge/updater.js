import { Channel, invoke } from "./ipc.js";

// The pending release, or null when there is none.
export async function check_for_update() {
  const reply = await invoke("plugin:updater|check", {});
  return reply && reply.available === true ? reply : null;
}

// Downloads and installs a release found by check_for_update; progress events go to on_event.
// A successful installation ends the program, so the promise settles only on failure.
export function download_and_install(update, on_event) {
  const channel = new Channel(on_event);
  return invoke("plugin:updater|download_and_install", { onEvent: channel, rid: update.rid });
}
