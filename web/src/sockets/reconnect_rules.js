// When a socket of ours connects again, and after what pause: the rules without timers or
// connections, so each case can be checked on its own. The events socket and the hub socket
// both follow them.

export const RECONNECT_MS = 3000;
export const RECONNECT_MAX_MS = 60000;
// A connection that stayed open this long proved the server and the network sound again, so the
// pause after its end starts short. It is longer than a dead connection takes to be noticed (the
// shell's quiet time and answer deadline), so a server that accepts and then goes silent, or
// closes at once, every time, is tried ever less often.
export const LIVED_MS = 60000;

// Close codes of a server that means to be back: going away (1001), failed on its side (1011),
// restarting (1012), busy, try again later (1013). Any other Close (1000, 1008, …) ends the session
// as the server meant it; the page only logs it.
const CLOSES_THAT_RECONNECT = new Set([1001, 1011, 1012, 1013]);

// Whether a value from a connection's channel ends it and calls for a new one: a failure report
// naming an error (reading failed, the server stopped answering, or the connection ended without
// a closing handshake), or a Close of a server that is coming back.
export function reconnects_after(value) {
  if (typeof value === "string") return value.includes("error");
  if (!value || typeof value !== "object" || value.type !== "Close") return false;
  const code = value.data && typeof value.data === "object" ? value.data.code : undefined;
  return CLOSES_THAT_RECONNECT.has(code);
}

// Whether a failed attempt was the server turning our token down: the shell's text for an
// upgrade answered 401 or 403. Anything else (no network, TLS, a failing server) is not the
// token's fault.
export function upgrade_refused(error) {
  return typeof error === "string" && /^HTTP error: 40[13](\D|$)/.test(error);
}

// The shell's text for an attempt it ended because the network changed or the machine woke:
// it was waiting on a network that may be gone, and the next one goes out at once.
export const GIVEN_UP_TEXT = "IO error: the network changed while connecting";
export const given_up_on_network_change = (error) => error === GIVEN_UP_TEXT;

// The run of connections that ended too soon (or attempts that failed) since the last one that
// lived.
export const create_reconnect_pause = () => ({ failures: 0 });

// The pause before the next attempt, after a connection that was open for `lived_ms` (0 for an
// attempt that failed): 3 s, doubled for each such end in a row, at most 60 s.
export function next_reconnect_pause(pause, lived_ms) {
  if (lived_ms >= LIVED_MS) pause.failures = 0;
  const ms = Math.min(RECONNECT_MS * 2 ** pause.failures, RECONNECT_MAX_MS);
  if (ms < RECONNECT_MAX_MS) pause.failures += 1;
  return ms;
}
