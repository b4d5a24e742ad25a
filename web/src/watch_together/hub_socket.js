import { get_access_token } from "../bridge/tokens.js";
import { WebSocketConnection } from "../sockets/WebSocketConnection.js";
import { connect_into, create_reconnect_timer, drop_connection } from "../sockets/reconnect.js";
import { HUB_RECONNECT_MS, hub_socket_url } from "./hub_rules.js";

// One watch-together page's connection to its hub. `slot.current` holds the open connection
// or null; only that connection is heard. Each frame that arrives as JSON text goes to
// `on_frame`; a failure report naming an error closes the connection and a new one is tried
// after 3 s, as is a failed attempt, until close().
export function create_hub_socket({
  hub_key,
  on_frame,
  connect = (url, config) => WebSocketConnection.connect(url, config),
  access_token = get_access_token,
}) {
  const slot = { current: null };
  let closed = false;
  const reconnect_timer = create_reconnect_timer(HUB_RECONNECT_MS, () => connect_hub_socket(true));

  function schedule_hub_reconnect() {
    reconnect_timer.schedule(() => !closed);
  }

  function listener_for(connection) {
    return (value) => {
      // A replaced connection, or any after close(), is not heard.
      if (closed || slot.current !== connection) return;
      if (typeof value === "string" && value.includes("error")) {
        drop_connection(slot);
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
    await connect_into(slot, {
      open() {
        const headers = { Authorization: `Bearer ${access_token()}` };
        console.log("connectWebSocket", url.split("?")[0]);
        return connect(url, { headers });
      },
      still_wanted: () => !closed,
      opened_text: "✅ WT WebSocket подключен",
      listener_for,
      retry: schedule_hub_reconnect,
    });
  }

  return {
    slot,
    connect_hub_socket,
    schedule_hub_reconnect,
    close() {
      closed = true;
      reconnect_timer.cancel();
      drop_connection(slot);
    },
  };
}
