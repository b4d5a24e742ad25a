import { listen } from "../bridge/ipc.js";

// The shell's word that the network changed or the machine woke from sleep.
export const NETWORK_CHANGED_EVENT = "network://changed";

// Calls `handler` at each network change or wake until the returned function is called. A
// subscription the shell refuses is logged: the page then only misses the shortcut.
export function watch_network_changes(handler) {
  let stopped = false;
  const pending = listen(NETWORK_CHANGED_EVENT, () => {
    if (!stopped) handler();
  }).catch((error) => {
    console.log("Ошибка подписки на события сети:", error);
    return null;
  });
  return () => {
    stopped = true;
    pending.then((unlisten) => unlisten?.()).catch(() => {});
  };
}
