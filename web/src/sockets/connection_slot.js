import { create_reconnect_pause, next_reconnect_pause } from "./reconnect_rules.js";

// A slot holds a socket's one connection, or null in `current`; only that connection is heard.

// One pending reconnection at a time, after a pause that grows while connections keep ending
// too soon. `still_wanted` is asked when scheduling and again when the timer fires, so a
// cancel() or a sign-out in between wins. cancel() also forgets the run of failures.
export function create_reconnect_timer(reconnect) {
  let timer = null;
  let pause = create_reconnect_pause();
  const reconnect_now = (still_wanted) => {
    timer = null;
    if (!still_wanted()) return;
    console.log("🔄 Повторное подключение...");
    reconnect();
  };
  return {
    // `lived_ms`: how long the connection that ended was open (0 for a failed attempt). With
    // `at_once` (an attempt the shell ended for a network change) the run of failures starts
    // afresh and the next attempt goes out without a pause.
    schedule(still_wanted, lived_ms, { at_once = false } = {}) {
      if (timer !== null || !still_wanted()) return;
      if (at_once) pause = create_reconnect_pause();
      const ms = at_once ? 0 : next_reconnect_pause(pause, lived_ms);
      timer = setTimeout(() => reconnect_now(still_wanted), ms);
    },
    // The network changed or the machine woke: the failures before say nothing of the network
    // now. Their run is forgotten, and a pause still waiting ends with an attempt at once.
    network_changed(still_wanted) {
      pause = create_reconnect_pause();
      if (timer === null) return;
      clearTimeout(timer);
      reconnect_now(still_wanted);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      pause = create_reconnect_pause();
    },
  };
}

// Ends whatever connection the slot holds, stops listening to it and empties the slot.
export function empty_slot(slot) {
  const { current: connection, release } = slot;
  slot.current = null;
  slot.release = null;
  release?.();
  connection?.disconnect().catch(() => {});
}

// One connection attempt into `slot`. The slot holds one connection at a time: the one it held
// is ended (and no longer heard) before the new one takes its place. A connection that arrives
// when it is no longer wanted is ended at once; a failed attempt that is still wanted is logged
// and `retry` is called with the error. Listeners should act only while their connection is the
// slot's.
export async function connect_into_slot(slot, { open, still_wanted, opened_text, listener_for, retry }) {
  let connection;
  try {
    connection = await open();
  } catch (error) {
    if (!still_wanted()) return;
    console.log("❌ Ошибка при подключении:", error);
    retry(error);
    return;
  }
  if (!still_wanted()) {
    connection.disconnect().catch(() => {});
    return;
  }
  empty_slot(slot);
  slot.current = connection;
  console.log(opened_text);
  const release = connection.addListener(listener_for(connection));
  // Values kept from before the first listener are heard at once and may have dropped it already.
  if (slot.current === connection) slot.release = release;
  else release();
}
