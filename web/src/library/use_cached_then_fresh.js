import { useEffect, useState } from "react";

// A library tab shows what its cache file holds until the server's reply comes, then the reply.
// `load_fresh(show)` runs the requests and passes each result through `show(apply)`; from the
// first `show` on, a late cache read is ignored, and nothing is applied after the tab is left.
// Returns whether the requests are still running; a failure is logged under `failure_text` and
// leaves the cached content on screen.
export function use_cached_then_fresh(load_cached, show_cached, load_fresh, failure_text) {
  const [loading, setLoading] = useState(true);
  useEffect(() => {
    let alive = true;
    let replied = false;
    const show = (apply) => {
      replied = true;
      if (alive) apply();
    };
    load_cached().then((cached) => {
      if (alive && !replied && cached) show_cached(cached);
    });
    (async () => {
      try {
        await load_fresh(show);
      } catch (error) {
        console.log(failure_text, error?.message ?? error);
      } finally {
        if (alive) setLoading(false);
      }
    })();
    return () => {
      alive = false;
    };
    // Loaded once per visit of the tab.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return loading;
}
