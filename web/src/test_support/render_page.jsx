import React, { act } from "react";
import { createRoot } from "react-dom/client";
import { Provider } from "react-redux";

// A fresh container attached to the document with a React root in it. render() shows an element
// inside its store and lets the effects run; render_now() does the same without awaiting them;
// unmount() takes root and container away again.
export function page_root() {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  const in_store = (store, element) => <Provider store={store}>{element}</Provider>;
  return {
    container,
    render: (store, element) => act(async () => root.render(in_store(store, element))),
    render_now: (store, element) => act(() => root.render(in_store(store, element))),
    unmount() {
      act(() => root.unmount());
      container.remove();
    },
  };
}

export async function render_page(store, element) {
  const page = page_root();
  await page.render(store, element);
  return page;
}
