import { WebSocketConnection } from "../sockets/WebSocketConnection.js";
import { connect_into_slot, create_reconnect_timer, empty_slot } from "../sockets/connection_slot.js";
import { watch_network_changes } from "../sockets/network_changes.js";
import { given_up_on_network_change, reconnects_after } from "../sockets/reconnect_rules.js";
import { create_socket_bearer } from "../sockets/socket_bearer.js";
import { hub_socket_url } from "./hub_rules.js";

// One watch-together page's connection to its hub. `slot.current` holds the open connection
// or null; only that connection is heard. Each frame that arrives as JSON text goes to
// `on_frame`; a failure report naming an error, or the Close of a hub that is restarting or
// going away, ends the connection and a new one is tried after a pause (3 s, growing while
// connections keep ending at once), as is a failed attempt, until close(). A network change or
// a wake (`watch_network`) ends a pause still waiting.
export function create_hub_socket({
  hub_key,
  on_frame,
  connect = (url, config) => WebSocketConnection.connect(url, config),
  bearer = create_socket_bearer(),
  watch_network = watch_network_changes,
}) {
  const slot = { current: null };
  let closed = false;
  const still_wanted = () => !closed;
  const reconnect_timer = create_reconnect_timer(() => connect_hub_socket(true));
  const stop_watching = watch_network(() => reconnect_timer.network_changed(still_wanted));

  function listener_for(connection) {
    const opened_at = Date.now();
    return (value) => {
      // A replaced connection, or any after close(), is not heard.
      if (closed || slot.current !== connection) return;
      if (reconnects_after(value)) {
        empty_slot(slot);
        reconnect_timer.schedule(still_wanted, Date.now() - opened_at);
        if (typeof value === "string") return;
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
    await connect_into_slot(slot, {
      open: () =>
        bearer.connect_with((token) => {
          console.log("connectWebSocket", url.split("?")[0]);
          return connect(url, { headers: { Authorization: `Bearer ${token}` } });
        }),
      still_wanted,
      opened_text: "✅ WT WebSocket подключен",
      listener_for,
      async retry(error) {
        await bearer.after_failure(error);
        reconnect_timer.schedule(still_wanted, 0, { at_once: given_up_on_network_change(error) });
      },
    });
  }

  return {
    slot,
    connect_hub_socket,
    close() {
      closed = true;
      stop_watching();
      reconnect_timer.cancel();
      empty_slot(slot);
    },
  };
}
