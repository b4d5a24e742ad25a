import { useEffect, useState } from "react";
import { fetch_friend_counts, fetch_presence, fetch_user } from "../api/endpoints.js";
import { cache_user, get_cached_user } from "../catalogue/catalogue_cache.js";
import { friend_counts, presence_list, user_record } from "../users/user_replies.js";

// Chooses the user a profile shows and hands each record to `show`: the signed-in user's own
// record from the store without a request; anyone else from users.json at once, then the
// server's record. A cached record read after the server has answered does not replace it; a
// record that does not fit is not shown. Gives the function that drops replies still on their way.
export function load_profile_user(name, me, show) {
  if (!name) return () => {};
  if (me && name === me.username) {
    const own = user_record(me);
    if (own) show(own);
    return () => {};
  }
  let alive = true;
  let from_server = false;
  get_cached_user(name)
    .then((cached) => {
      console.log("cac", cached);
      if (alive && cached && !from_server && user_record(cached)) show(cached);
    })
    .catch(() => {});
  fetch_user(name)
    .then((reply) => {
      const user = user_record(reply.data);
      if (!alive || !user) return;
      from_server = true;
      show(user);
      cache_user(user);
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
      .then((reply) => alive && setCounts(friend_counts(reply.data)))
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
      .then((reply) => {
        const list = presence_list(reply.data);
        if (alive && list) setPresence(list);
      })
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, [username, arrived]);
  return presence ?? [];
}
