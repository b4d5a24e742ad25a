// Links that ask for a new window (target="_blank", or Ctrl or Shift held) and lead to another
// origin open in the desktop's default handler; web, mail and phone links only.
(() => {
  if (window.top !== window) return;
  const protocols = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const anchor = start ? start.closest("a") : null;
    if (!anchor || !anchor.href) return;
    if (!(anchor.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(anchor.href); } catch (_) { return; }
    if (url.origin === window.location.origin || !protocols.includes(url.protocol)) return;
    event.preventDefault();
    const bridge = window.ipc_bridge;
    if (bridge) bridge.invoke("plugin:opener|open_url", { url: url.href }).catch((e) => console.error(e));
  });
})();
