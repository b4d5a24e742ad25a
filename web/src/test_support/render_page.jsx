import React, { act } from "react";
import { createRoot } from "react-dom/client";
import { Provider } from "react-redux";

// Renders a page inside its store into a fresh container attached to the document; unmount()
// takes both away again.
export async function render_page(store, element) {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  await act(async () => root.render(<Provider store={store}>{element}</Provider>));
  return {
    container,
    unmount() {
      act(() => root.unmount());
      container.remove();
    },
  };
}
