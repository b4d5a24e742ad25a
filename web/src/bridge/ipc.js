// Page-side wrappers of the shell's injected bridge (window.ipc_bridge).

function bridge() {
  const found = globalThis.ipc_bridge;
  if (!found) throw new Error("ipc_bridge is not available");
  return found;
}

// read_local_file takes the web process reader inside the bridge itself, so it goes through
// here like every other command.
export function invoke(command, args = {}, options) {
  try {
    return bridge().invoke(command, args, options);
  } catch (error) {
    return Promise.reject(error);
  }
}

export function transformCallback(callback, once = false) {
  return bridge().transformCallback(callback, once);
}

export function current_window_label() {
  return globalThis.ipc_bridge?.metadata?.currentWindow?.label ?? "main";
}

// A one-way stream from the shell. The shell numbers its messages from 0; they are handed to
// onmessage strictly in that order, a message that overtakes an earlier one waiting for it.
export class Channel {
  channel_marker = true;
  #next_index = 0;
  #waiting = new Map();
  #handler = () => {};

  constructor(onmessage) {
    if (onmessage) this.#handler = onmessage;
    this.id = transformCallback((delivery) => this.#receive(delivery));
  }

  set onmessage(handler) {
    this.#handler = handler;
  }

  get onmessage() {
    return this.#handler;
  }

  #receive({ message, id }) {
    if (id < this.#next_index) return;
    this.#waiting.set(id, message);
    while (this.#waiting.has(this.#next_index)) {
      const next = this.#waiting.get(this.#next_index);
      this.#waiting.delete(this.#next_index);
      this.#next_index += 1;
      this.#handler(next);
    }
  }

  toJSON() {
    return `__CHANNEL__:${this.id}`;
  }
}

// Subscribes to a shell event; resolves with the function that ends the subscription.
export async function listen(event, handler) {
  const callback_id = transformCallback(handler);
  let event_id;
  try {
    event_id = await invoke("plugin:event|listen", {
      event,
      target: { kind: "Any" },
      handler: callback_id,
    });
  } catch (error) {
    globalThis.ipc_bridge?.unregisterCallback?.(callback_id);
    throw error;
  }
  return () => {
    globalThis.ipc_bridge?.unregisterCallback?.(callback_id);
    return invoke("plugin:event|unlisten", { event, eventId: event_id });
  };
}

// The window the page runs in.
export function current_window() {
  const label = current_window_label();
  return {
    label,
    minimize: () => invoke("plugin:window|minimize", { label }),
    toggle_maximize: () => invoke("plugin:window|toggle_maximize", { label }),
    close: () => invoke("plugin:window|close", { label }),
    unmaximize: () => invoke("plugin:window|unmaximize", { label }),
    set_fullscreen: (value) => invoke("plugin:window|set_fullscreen", { label, value }),
  };
}

export function os_type() {
  return globalThis.platform_info_global?.os_type ?? "";
}
