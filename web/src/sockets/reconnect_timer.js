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
