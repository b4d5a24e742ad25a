import { useCallback, useRef, useState } from "react";
import { use_latest_request } from "../util/latest_request.js";

// A list shown one page at a time. `fetch_page` resolves with the page's checked content (a
// rejection is a failed page). Asking for the page already shown sends nothing; a failed page
// leaves the previous one shown and can be asked for again. Only the page asked for last may
// show or end the busy mark: a reply to an earlier pick is dropped, and asking for the page shown
// while another is on its way drops that one. `on_loaded` gets each shown page's content.
export function use_paged_list(fetch_page, on_loaded) {
  const latest = use_latest_request();
  const shown_ref = useRef(null);
  const [shown, setShown] = useState(null);
  const [reply, setReply] = useState(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(
    (page) => {
      if (page === shown_ref.current) {
        latest.drop_all();
        setBusy(false);
        return;
      }
      const current = latest.start();
      setBusy(true);
      fetch_page(page)
        .then((content) => {
          if (!current()) return;
          shown_ref.current = page;
          setReply(content);
          setShown(page);
          setBusy(false);
          on_loaded(content);
        })
        .catch(() => {
          if (current()) setBusy(false);
        });
    },
    [fetch_page, on_loaded, latest],
  );

  return { shown, reply, busy, load };
}

// A checked reply as the page's content; a reply that does not fit fails like a failed request.
export function content_or_failure(read) {
  return (reply) => {
    const content = read(reply?.data);
    if (content === null) throw new Error("reply does not fit");
    return content;
  };
}
