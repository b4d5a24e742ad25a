// Runs `job` once, in a task of its own after the page's first contentful paint, so that work the
// first screen does not need stays out of its way; after `latest_ms` in any case (a page that is
// not shown paints nothing).
export function after_first_paint(job, { latest_ms = 1000, win = globalThis } = {}) {
  let ran = false;
  const run = () => {
    if (ran) return;
    ran = true;
    job();
  };
  const timer = win.setTimeout(run, latest_ms);
  const Observer = win.PerformanceObserver;
  if (typeof Observer === "function" && Observer.supportedEntryTypes?.includes("paint")) {
    const observer = new Observer((list) => {
      if (!list.getEntries().some((entry) => entry.name === "first-contentful-paint")) return;
      observer.disconnect();
      win.clearTimeout(timer);
      win.setTimeout(run, 0);
    });
    observer.observe({ type: "paint", buffered: true });
  }
}
