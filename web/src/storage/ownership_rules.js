import { is_record } from "../util/shapes.js";

// A cached list is the device's copy of one user's data. These rules say when it may stand for
// the user now signed in.

// A per-user cache is shown only to the user its owner record names. No record (written by a
// version that kept none) and the empty record ("nobody", kept while a write is under way or
// after one failed) belong to nobody known, so to nobody.
export function owned_by(owner_record, user_id) {
  return typeof owner_record === "string" && owner_record !== "" && owner_record === user_id;
}

const user_id_of = (cached) =>
  is_record(cached) && typeof cached.id === "string" && cached.id !== "" ? cached.id : null;

// The cached user record ("userinfo.json") shows the pages at once only when it is the user the
// stored tokens were confirmed for. A device without the session record at all comes from a
// version that kept none: its cached user was written after every answer of the server, so it
// stands for the tokens until the server answers (the lists have no owner there and stay hidden).
export function cached_user_for_session(session_record, cached) {
  const id = user_id_of(cached);
  if (id === null) return null;
  if (session_record === null || session_record === undefined) return cached;
  return session_record === id ? cached : null;
}
