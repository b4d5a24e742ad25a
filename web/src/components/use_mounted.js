import { useEffect, useRef } from "react";

// A ref that reads true while the component is mounted: replies arriving after the page was left
// are dropped instead of setting state.
export function use_mounted() {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
