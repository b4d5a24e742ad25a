import { useEffect, useRef } from "react";
import { create_events_socket } from "../sockets/events_socket.js";
import { is_absent } from "../util/shapes.js";

// The events socket, made once for App's life and open while a user is signed in; gives the
// socket's slot, which the pages marked `events` receive. One connection per signed-in user:
// replacing the cached record with the server's copy of the same user keeps it; signing out (or
// in as someone else) closes it. `on_refused` hears each refused upgrade as a cause of a user
// check.
export function use_events_socket(userInfo, on_refused) {
  const report = useRef(on_refused);
  report.current = on_refused;
  const events_socket = useRef(null);
  events_socket.current ??= create_events_socket({
    on_refused: (refusal) => report.current?.({ kind: "events_refused", ...refusal }),
  });

  const socket_owner = is_absent(userInfo) ? null : String(userInfo.username ?? "");
  useEffect(() => {
    if (socket_owner === null) return undefined;
    const socket = events_socket.current;
    socket.open();
    return () => socket.close();
  }, [socket_owner]);

  return events_socket.current.slot;
}
