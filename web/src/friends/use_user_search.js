import { useCallback, useEffect, useRef, useState } from "react";
import { search_users } from "../api/endpoints.js";
import { cache_users } from "../catalogue/catalogue_cache.js";
import { user_list } from "../users/user_replies.js";
import { use_latest_request } from "../util/latest_request.js";

export const USER_SEARCH_DELAY_MS = 1500;

// The friends page's user search: every change empties the results and shows the busy state at
// once; the search goes out when the text has rested for the delay. A reply to a search that a
// later change replaced is dropped, so the results always belong to the last text.
export function use_user_search(delay_ms = USER_SEARCH_DELAY_MS) {
  const latest = use_latest_request();
  const timer = useRef(null);
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const [results, setResults] = useState([]);

  useEffect(() => () => clearTimeout(timer.current), []);

  const schedule_user_search = useCallback(
    (value) => {
      setText(value);
      clearTimeout(timer.current);
      const current = latest.start();
      setBusy(true);
      setResults([]);
      timer.current = setTimeout(() => {
        search_users(value)
          .then((reply) => {
            if (!current()) return;
            const users = user_list(reply.data?.content) ?? [];
            setBusy(false);
            setResults(users);
            cache_users(users);
          })
          .catch(() => {
            if (current()) setBusy(false);
          });
      }, delay_ms);
    },
    [delay_ms, latest],
  );

  return { text, busy, results, schedule_user_search };
}
