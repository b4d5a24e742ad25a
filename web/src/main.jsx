import React from "react";
import { createRoot } from "react-dom/client";
import { StoreProvider } from "./store/StoreProvider.jsx";
import { App } from "./app/App.jsx";
import { preload_pages } from "./app/page_table.jsx";
import { after_first_paint } from "./util/after_first_paint.js";
import { watch_icon_font } from "./util/icon_font.js";
import "./styles.css";
import "@velmora/local-fonts/fonts.css";

watch_icon_font();

createRoot(document.getElementById("root")).render(
  <React.StrictMode>
    <StoreProvider>
      <App />
    </StoreProvider>
  </React.StrictMode>,
);
// The pages behind the sign-in page come once it has painted, ready when a user is known.
after_first_paint(() => preload_pages().catch((error) => console.log("pages:", error)));
