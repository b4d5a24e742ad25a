// When the page asks the server about the signed-in user again, as it does at start-up: moments
// when the session may have ended unseen. The check's 403 then leads to the sign-in page; every
// other request's 403 stays its caller's to handle.
//
// A cause is one of:
//   {kind: "events_refused", after_renewal}  the events socket's upgrade was refused
//   {kind: "renewal", outcome}               a token renewal ended ("renewed", "refused",
//                                            "failed", "no_refresh_token")
//   {kind: "desktop"}                        the network changed or the machine woke from sleep
//   {kind: "request_refused", status}        a request's own refusal
export function starts_user_check(cause, { signed_in, checking }) {
  // Only a shown user can have lapsed, and one question at a time is enough.
  if (!signed_in || checking) return false;
  switch (cause?.kind) {
    case "events_refused":
      // The first refusal is the token's: a renewal mends it. Refused with the renewed token,
      // the session itself is in doubt.
      return cause.after_renewal === true;
    case "renewal":
      return cause.outcome === "refused" || cause.outcome === "no_refresh_token";
    case "desktop":
      return true;
    default:
      return false;
  }
}
