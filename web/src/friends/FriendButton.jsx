import React, { useEffect, useState } from "react";
import { fetch_friend_status, remove_friend, send_friend_request } from "../api/endpoints.js";
import { Spinner } from "../components/Spinner.jsx";
import { use_mounted } from "../components/use_mounted.js";
import { friend_button_action, friend_button_label } from "./friend_rules.js";

const REQUESTS = { send: send_friend_request, remove: remove_friend };

// The friendship button for one user. The status is asked once per mount; afterwards only this
// button's own successful requests change it. Until the status is known the spinner stays.
export function FriendButton({ user }) {
  const username = user?.username;
  const mounted = use_mounted();
  const [status, setStatus] = useState(null);

  useEffect(() => {
    let alive = true;
    setStatus(null);
    fetch_friend_status(username)
      .then((reply) => {
        if (alive) setStatus(String(reply.data ?? "").trim());
      })
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, [username]);

  if (status === null) return <Spinner size={24} />;

  const click = () => {
    const action = friend_button_action(status);
    if (!action) return;
    REQUESTS[action.request](username)
      .then(() => {
        if (mounted.current) setStatus(action.next);
      })
      .catch(() => {});
  };

  return (
    <button type="button" className="friend-button" data-status={status} onClick={click}>
      {friend_button_label(status)}
    </button>
  );
}
