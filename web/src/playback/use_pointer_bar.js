import { useRef, useState } from "react";

// Mouse and touch handling shared by the timeline and the volume bar: the cursor in pixels
// from the bar's left edge, hover and pressed flags. `act(cursor, width)` is a click, also
// repeated by every move while the bar is pressed.
export function use_pointer_bar(act) {
  const bar = useRef(null);
  const [cursor, set_cursor] = useState(0);
  const [hover, set_hover] = useState(false);
  const [pressed, set_pressed] = useState(false);
  const width = () => bar.current?.getBoundingClientRect().width || 0;
  const position = (event) => event.clientX - (bar.current?.getBoundingClientRect().left ?? 0);
  const run = (x) => {
    const w = width();
    if (w > 0) act(x, w);
  };

  const handlers = {
    onMouseMove: (event) => {
      const x = position(event);
      set_cursor(x);
      if (pressed) run(x);
    },
    onClick: (event) => run(position(event)),
    onMouseDown: () => set_pressed(true),
    onMouseUp: () => set_pressed(false),
    onMouseEnter: () => set_hover(true),
    onMouseLeave: () => {
      set_hover(false);
      set_pressed(false);
    },
    onTouchStart: () => set_hover(true),
    onTouchEnd: () => {
      set_hover(false);
      set_pressed(false);
    },
  };
  return { bar, cursor, hover, width, handlers };
}
