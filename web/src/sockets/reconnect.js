// One pending reconnection at a time for a socket that retries after a failure. `still_wanted`
// is asked when scheduling and again when the timer fires, so a close() in between wins.
export function create_reconnect_timer(delay_ms, reconnect) {
  let timer = null;
  return {
    schedule(still_wanted) {
      if (timer !== null || !still_wanted()) return;
      timer = setTimeout(() => {
        timer = null;
        if (!still_wanted()) return;
        console.log("🔄 Повторное подключение...");
        reconnect();
      }, delay_ms);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}

// Ends whatever connection the slot holds, stops listening to it and empties the slot.
export function drop_connection(slot) {
  const { current: connection, release } = slot;
  slot.current = null;
  slot.release = null;
  release?.();
  connection?.disconnect().catch(() => {});
}

// One connection attempt into `slot`. The slot holds one connection at a time: the one it held
// is ended (and no longer heard) before the new one takes its place. A connection that arrives
// when it is no longer wanted is ended at once; a failed attempt that is still wanted is logged
// and `retry` is called. Listeners should act only while their connection is the slot's.
export async function connect_into(slot, { open, still_wanted, opened_text, listener_for, retry }) {
  let connection;
  try {
    connection = await open();
  } catch (error) {
    if (!still_wanted()) return;
    console.log("❌ Ошибка при подключении:", error);
    retry();
    return;
  }
  if (!still_wanted()) {
    connection.disconnect().catch(() => {});
    return;
  }
  drop_connection(slot);
  slot.current = connection;
  console.log(opened_text);
  const release = connection.addListener(listener_for(connection));
  // Values kept from before the first listener are heard at once and may have dropped it already.
  if (slot.current === connection) slot.release = release;
  else release();
}
