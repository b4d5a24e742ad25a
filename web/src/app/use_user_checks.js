import { useEffect, useRef } from "react";
import { watch_renewals } from "../api/api_client.js";
import { starts_user_check } from "../auth/user_check_rules.js";
import { listen } from "../bridge/ipc.js";
import { NETWORK_CHANGED_EVENT } from "../sockets/network_changes.js";
import { is_absent } from "../util/shapes.js";

// Checks the user again (`user_loading.check_user`) when a cause calls for it by the rules of
// `starts_user_check`: token renewals and the desktop's events are heard here; gives the function
// to which other causes (the events socket's refusals) are reported.
export function use_user_checks(userInfo, user_loading) {
  const signed_in = useRef(false);
  signed_in.current = !is_absent(userInfo);
  const loading = useRef(user_loading);
  loading.current = user_loading;
  const report = useRef(null);
  report.current ??= (cause) => {
    const state = { signed_in: signed_in.current, checking: loading.current.checking() };
    if (starts_user_check(cause, state)) loading.current.check_user();
  };

  useEffect(() => watch_renewals((outcome) => report.current({ kind: "renewal", outcome })), []);

  useEffect(() => {
    const pending = listen(NETWORK_CHANGED_EVENT, () => report.current({ kind: "desktop" })).catch((error) => {
      console.log("Ошибка подписки на события сети:", error);
      return null;
    });
    return () => {
      pending.then((unlisten) => unlisten?.()).catch(() => {});
    };
  }, []);

  return report.current;
}
