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

// Ends whatever connection the slot holds and empties it.
export function drop_connection(slot) {
  const connection = slot.current;
  slot.current = null;
  connection?.disconnect().catch(() => {});
}

// One connection attempt into `slot`. A connection that arrives when it is no longer wanted is
// ended at once; a failed attempt that is still wanted is logged and `retry` is called.
export async function connect_into(slot, { open, still_wanted, opened_text, listener_for, retry }) {
  try {
    const connection = await open();
    if (!still_wanted()) {
      connection.disconnect().catch(() => {});
      return;
    }
    slot.current = connection;
    console.log(opened_text);
    connection.addListener(listener_for(connection));
  } catch (error) {
    if (!still_wanted()) return;
    console.log("❌ Ошибка при подключении:", error);
    retry();
  }
}
