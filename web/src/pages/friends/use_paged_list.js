import { useCallback, useRef, useState } from "react";
import { use_mounted } from "../../components/use_mounted.js";

// A list shown one page at a time. Asking for the page already shown does nothing; a failed page
// leaves the previous one shown and can be asked for again. `on_loaded` gets each page's reply.
export function use_paged_list(fetch_page, on_loaded) {
  const mounted = use_mounted();
  const shown_ref = useRef(null);
  const [shown, setShown] = useState(null);
  const [reply, setReply] = useState(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(
    (page) => {
      if (page === shown_ref.current) return;
      setBusy(true);
      fetch_page(page)
        .then((answer) => {
          if (!mounted.current) return;
          shown_ref.current = page;
          setReply(answer.data);
          setShown(page);
          setBusy(false);
          on_loaded(answer.data);
        })
        .catch(() => {
          if (mounted.current) setBusy(false);
        });
    },
    [fetch_page, on_loaded, mounted],
  );

  return { shown, reply, busy, load };
}

export const list_of = (value) => (Array.isArray(value) ? value.filter(Boolean) : []);
