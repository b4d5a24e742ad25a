import { Channel, invoke } from "../bridge/ipc.js";

// Header pairs as the Fetch standard's Headers object yields them: lower-case names, sorted,
// values of equal names combined.
export function header_pairs(headers) {
  return Array.from(new Headers(headers));
}

// A socket opened by the shell's WebSocket plugin. Every value the plugin delivers (a
// SocketMessage object, or a text when reading failed) reaches each listener in order.
// Values that arrive before anyone listens are kept for the first listener: the plugin's answer
// to connect and its first deliveries travel separately, so a failure right after the handshake
// can reach the page before the connection object does, and must not be lost.
const EARLY_VALUES_KEPT = 256;

export class WebSocketConnection {
  #listeners;
  #early;

  constructor(id, listeners, early = []) {
    this.id = id;
    this.#listeners = listeners;
    this.#early = early;
  }

  static async connect(url, config = {}) {
    const listeners = new Set();
    const early = [];
    const channel = new Channel((value) => {
      if (listeners.size === 0) {
        if (early.length < EARLY_VALUES_KEPT) early.push(value);
        return;
      }
      for (const listener of [...listeners]) listener(value);
    });
    const sent_config = { ...config };
    if (config.headers) sent_config.headers = header_pairs(config.headers);
    const id = await invoke("plugin:websocket|connect", {
      url,
      onMessage: channel,
      config: sent_config,
    });
    return new WebSocketConnection(id, listeners, early);
  }

  addListener(listener) {
    this.#listeners.add(listener);
    for (const value of this.#early.splice(0)) listener(value);
    return () => this.#listeners.delete(listener);
  }

  async send(message) {
    let outgoing;
    if (typeof message === "string") outgoing = { type: "Text", data: message };
    else if (Array.isArray(message)) outgoing = { type: "Binary", data: message };
    else if (message && typeof message === "object" && "type" in message) outgoing = message;
    else throw new Error("invalid `message` type, expected a string, an array or a { type, data } object");
    await invoke("plugin:websocket|send", { id: this.id, message: outgoing });
  }

  disconnect() {
    return this.send({ type: "Close", data: { code: 1000, reason: "Disconnected by client" } });
  }
}

// A frame of our own protocol: {"key", "value"} as the text of a "Text" message.
export const socket_frame = (key, value) => JSON.stringify({ key, value });
