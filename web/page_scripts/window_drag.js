// Dragging the title bar moves the window; a double click toggles maximisation. Controls inside
// the bar keep their own clicks. The shell puts the options object (the drag region's attribute)
// in place of the name on the last line.
((options) => {
  if (window.top !== window) return;
  const region = "[" + options.dragAttribute + "]";
  let pressed = null;
  const call = (command) => {
    const bridge = window.ipc_bridge;
    if (bridge) bridge.invoke("plugin:window|" + command, { label: bridge.metadata.currentWindow.label }).catch(() => {});
  };
  document.addEventListener("mousedown", (event) => {
    pressed = null;
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.closest(region)) return;
    if (event.target.closest("button, a, input, textarea, select, [role=button]")) return;
    event.preventDefault();
    if (event.detail === 2) call("internal_toggle_maximize");
    else pressed = { x: event.screenX, y: event.screenY };
  });
  // The move starts once the pointer moves with the button held, so a double click is never
  // taken for the start of a drag.
  document.addEventListener("mousemove", (event) => {
    if (!pressed) return;
    if ((event.buttons & 1) === 0) { pressed = null; return; }
    if (Math.abs(event.screenX - pressed.x) + Math.abs(event.screenY - pressed.y) < 3) return;
    pressed = null;
    call("start_dragging");
  });
  document.addEventListener("mouseup", () => { pressed = null; });
})(__VELMORA_PAGE_OPTIONS__);
