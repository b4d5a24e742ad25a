import React, { useEffect } from "react";
import { useDispatch, useSelector } from "react-redux";
import { selectPlayerMessage, setPlayerMessage } from "../store/common_slice.js";

export const MESSAGE_LIFETIME_MS = 10000;

// The banner over the video. A message hides itself after 10 s; a newer one starts afresh.
export function PlayerMessage() {
  const dispatch = useDispatch();
  const message = useSelector(selectPlayerMessage);
  useEffect(() => {
    if (!message) return undefined;
    const timer = setTimeout(() => dispatch(setPlayerMessage("")), MESSAGE_LIFETIME_MS);
    return () => clearTimeout(timer);
  }, [message, dispatch]);
  return <div className={message ? "player_alert" : "player_alert hidden"}>{message}</div>;
}
