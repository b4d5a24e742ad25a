import { useEffect, useRef } from "react";

// Requests of one kind where only the newest may act: `start()` opens a request, makes every
// earlier one stale and gives the check its reply runs before acting; `drop_all()` makes every
// request still on its way stale. A stale reply is dropped whole: its result, its failure and
// the end of its busy mark, which belongs to the newer request now.
export function latest_request() {
  let newest = 0;
  return {
    start() {
      newest += 1;
      const ticket = newest;
      return () => ticket === newest;
    },
    drop_all() {
      newest += 1;
    },
  };
}

// One kind of request for a component: replies arriving after it was left are stale too.
export function use_latest_request() {
  const ref = useRef(null);
  if (ref.current === null) ref.current = latest_request();
  const latest = ref.current;
  useEffect(() => () => latest.drop_all(), [latest]);
  return latest;
}
