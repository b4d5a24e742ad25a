import { useEffect, useState } from "react";
import { fetch_friend_counts, fetch_presence, fetch_user } from "../../api/endpoints.js";
import { cache_user, get_cached_user } from "../../catalogue/catalogue_cache.js";

// Chooses the user a profile shows and hands each record to `show`: the signed-in user's own
// record from the store without a request; anyone else from users.json at once, then the
// server's record. A cached record read after the server has answered does not replace it.
// Gives the function that drops replies still on their way.
export function load_profile_user(name, me, show) {
  if (!name) return () => {};
  if (me && name === me.username) {
    show(me);
    return () => {};
  }
  let alive = true;
  let from_server = false;
  get_cached_user(name)
    .then((cached) => {
      console.log("cac", cached);
      if (alive && cached && !from_server) show(cached);
    })
    .catch(() => {});
  fetch_user(name)
    .then((reply) => {
      if (!alive || !reply.data || typeof reply.data !== "object") return;
      from_server = true;
      show(reply.data);
      cache_user(reply.data);
    })
    .catch(() => {});
  return () => {
    alive = false;
  };
}

// Whenever the page's user name or the signed-in user changes.
export function use_profile_user(name, me) {
  const [user, setUser] = useState(null);
  useEffect(() => load_profile_user(name, me, setUser), [name, me]);
  return user;
}

// The shown user's friend counts, asked again for each user shown.
export function use_friend_counts(username) {
  const [counts, setCounts] = useState(null);
  useEffect(() => {
    if (!username) return undefined;
    let alive = true;
    fetch_friend_counts(username)
      .then((reply) => alive && setCounts(reply.data ?? null))
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, [username]);
  return counts;
}

// The shown user's presence list, asked until one has arrived; it is not refreshed afterwards.
export function use_profile_presence(username) {
  const [presence, setPresence] = useState(null);
  const arrived = presence !== null;
  useEffect(() => {
    if (!username || arrived) return undefined;
    let alive = true;
    fetch_presence([username])
      .then((reply) => alive && Array.isArray(reply.data) && setPresence(reply.data))
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, [username, arrived]);
  return presence ?? [];
}
