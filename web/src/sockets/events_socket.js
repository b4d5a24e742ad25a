import { events_socket_url } from "../config/hosts.js";
import { get_access_token } from "../bridge/tokens.js";
import { get_client_tag } from "../api/client_tag.js";
import { WebSocketConnection } from "./WebSocketConnection.js";
import { connect_into, create_reconnect_timer, drop_connection } from "./reconnect.js";

export const EVENTS_RECONNECT_MS = 3000;

// The signed-in user's events connection. `slot.current` holds the open connection or null;
// pages get the slot and read it when they send, so a reconnection is picked up. close() ends
// it for a sign-out: the connection is closed and no attempt is made until the next open().
export function create_events_socket({
  connect = (url, config) => WebSocketConnection.connect(url, config),
  access_token = get_access_token,
  client_tag = get_client_tag,
} = {}) {
  const slot = { current: null };
  let active = false;
  // Bumped on close, so an attempt or a timer of an earlier sign-in never lands.
  let generation = 0;
  const reconnect_timer = create_reconnect_timer(EVENTS_RECONNECT_MS, () => connect_events_socket(true));

  function schedule_events_reconnect() {
    if (!active) return;
    const own = generation;
    reconnect_timer.schedule(() => own === generation);
  }

  function listener_for(connection) {
    return (value) => {
      // A replaced connection, or one of an earlier sign-in, is not heard.
      if (slot.current !== connection) return;
      if (typeof value === "string" && value.includes("error")) {
        drop_connection(slot);
        schedule_events_reconnect();
      }
      console.log("📩 Сообщение от сервера:", value, value?.type, value?.data);
    };
  }

  async function connect_events_socket(force = false) {
    if (!active) return;
    if (slot.current && !force) return;
    const own = generation;
    await connect_into(slot, {
      async open() {
        const headers = {
          Authorization: `Bearer ${access_token()}`,
          "Velmora-From": await client_tag(),
        };
        return connect(events_socket_url, { headers });
      },
      still_wanted: () => own === generation,
      opened_text: "✅ WebSocket подключен",
      listener_for,
      retry: schedule_events_reconnect,
    });
  }

  return {
    slot,
    connect_events_socket,
    schedule_events_reconnect,
    open() {
      active = true;
      return connect_events_socket(false);
    },
    close() {
      active = false;
      generation += 1;
      reconnect_timer.cancel();
      drop_connection(slot);
    },
  };
}
