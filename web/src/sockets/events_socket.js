import { events_socket_url } from "../config/hosts.js";
import { get_client_tag } from "../api/client_tag.js";
import { latest_request } from "../util/latest_request.js";
import { WebSocketConnection } from "./WebSocketConnection.js";
import { connect_into_slot, create_reconnect_timer, empty_slot } from "./connection_slot.js";
import { watch_network_changes } from "./network_changes.js";
import { given_up_on_network_change, reconnects_after } from "./reconnect_rules.js";
import { create_socket_bearer } from "./socket_bearer.js";

// The signed-in user's events connection. `slot.current` holds the open connection or null;
// pages get the slot and read it when they send, so a reconnection is picked up. close() ends
// it for a sign-out: the connection is closed and no attempt is made until the next open().
// `on_refused` hears every upgrade the server refused, with whether it came after a renewal.
// While open, a network change or a wake (`watch_network`) ends a pause still waiting.
export function create_events_socket({
  connect = (url, config) => WebSocketConnection.connect(url, config),
  bearer = create_socket_bearer(),
  client_tag = get_client_tag,
  on_refused = () => {},
  watch_network = watch_network_changes,
} = {}) {
  const slot = { current: null };
  // Each open() is a sign-in of its own; close() makes the current one stale, so an attempt or
  // a timer of an earlier sign-in never lands.
  const sign_ins = latest_request();
  let signed_in = () => false;
  const reconnect_timer = create_reconnect_timer(() => connect_events_socket(true));
  let stop_watching = null;

  function listener_for(connection) {
    const opened_at = Date.now();
    return (value) => {
      // A replaced connection, or one of an earlier sign-in, is not heard.
      if (slot.current !== connection) return;
      if (reconnects_after(value)) {
        empty_slot(slot);
        reconnect_timer.schedule(signed_in, Date.now() - opened_at);
      }
      console.log("📩 Сообщение от сервера:", value, value?.type, value?.data);
    };
  }

  async function connect_events_socket(force = false) {
    if (!signed_in()) return;
    if (slot.current && !force) return;
    const wanted = signed_in;
    await connect_into_slot(slot, {
      open: () =>
        bearer.connect_with(async (token) =>
          connect(events_socket_url, {
            headers: { Authorization: `Bearer ${token}`, "Velmora-From": await client_tag() },
          }),
        ),
      still_wanted: wanted,
      opened_text: "✅ WebSocket подключен",
      listener_for,
      async retry(error) {
        // The token is renewed before the pause, so the next try carries the new one.
        const refusal = await bearer.after_failure(error);
        if (refusal && wanted()) on_refused(refusal);
        reconnect_timer.schedule(wanted, 0, { at_once: given_up_on_network_change(error) });
      },
    });
  }

  return {
    slot,
    connect_events_socket,
    open() {
      signed_in = sign_ins.start();
      stop_watching ??= watch_network(() => reconnect_timer.network_changed(signed_in));
      return connect_events_socket(false);
    },
    close() {
      stop_watching?.();
      stop_watching = null;
      sign_ins.drop_all();
      reconnect_timer.cancel();
      empty_slot(slot);
    },
  };
}
