// Props that give an element acting on a click (a card, a list row, a menu entry) what a
// button has: a Tab stop, Enter and Space to act, and the role that tells assistive tools so.
// The element's look stays its own; the focus ring is the engine's, as on the real buttons.
//
// A key pressed on a control nested inside (a row's own buttons) belongs to that control:
// only keys aimed at the element itself act. Space is taken on its way down so that it does
// not scroll the page; a held key does not act again. An element that is there but not shown
// (a menu faded out) passes `reachable` false and is no Tab stop until it shows.
export function pressable(on_press, reachable = true) {
  return {
    role: "button",
    tabIndex: reachable ? 0 : -1,
    onClick: on_press,
    onKeyDown: (event) => {
      if (event.target !== event.currentTarget || event.repeat) return;
      if (event.altKey || event.ctrlKey || event.metaKey) return;
      if (event.key !== "Enter" && event.key !== " ") return;
      event.preventDefault();
      on_press(event);
    },
  };
}
