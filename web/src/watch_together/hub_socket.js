import { get_access_token } from "../bridge/tokens.js";
import { WebSocketConnection } from "../sockets/WebSocketConnection.js";
import { HUB_RECONNECT_MS, hub_socket_url } from "./hub_rules.js";

// One watch-together page's connection to its hub. `slot.current` holds the open connection
// or null. Each frame that arrives as JSON text goes to `on_frame`; a failure report naming an
// error closes the connection and a new one is tried after 3 s, as is a failed attempt, until
// close().
export function create_hub_socket({
  hub_key,
  on_frame,
  connect = (url, config) => WebSocketConnection.connect(url, config),
  access_token = get_access_token,
}) {
  const slot = { current: null };
  let closed = false;
  let reconnect_timer = null;

  function schedule_hub_reconnect() {
    if (closed || reconnect_timer !== null) return;
    reconnect_timer = setTimeout(() => {
      reconnect_timer = null;
      if (closed) return;
      console.log("🔄 Повторное подключение...");
      connect_hub_socket(true);
    }, HUB_RECONNECT_MS);
  }

  function listener_for(connection) {
    return (value) => {
      if (typeof value === "string" && value.includes("error")) {
        if (slot.current === connection) slot.current = null;
        connection.disconnect().catch(() => {});
        schedule_hub_reconnect();
        return;
      }
      let frame;
      try {
        frame = JSON.parse(value?.data);
      } catch {
        frame = undefined;
      }
      console.log("wt2", frame ?? value);
      if (frame && typeof frame === "object") on_frame(frame);
    };
  }

  async function connect_hub_socket(force = false) {
    if (closed || (slot.current && !force)) return;
    const url = hub_socket_url(hub_key);
    try {
      const headers = { Authorization: `Bearer ${access_token()}` };
      console.log("connectWebSocket", url.split("?")[0]);
      const connection = await connect(url, { headers });
      if (closed) {
        connection.disconnect().catch(() => {});
        return;
      }
      slot.current = connection;
      console.log("✅ WT WebSocket подключен");
      connection.addListener(listener_for(connection));
    } catch (error) {
      if (closed) return;
      console.log("❌ Ошибка при подключении:", error);
      schedule_hub_reconnect();
    }
  }

  return {
    slot,
    connect_hub_socket,
    schedule_hub_reconnect,
    close() {
      closed = true;
      if (reconnect_timer !== null) clearTimeout(reconnect_timer);
      reconnect_timer = null;
      const connection = slot.current;
      slot.current = null;
      connection?.disconnect().catch(() => {});
    },
  };
}
