import React from "react";
import { createRoot } from "react-dom/client";
import { StoreProvider } from "./store/StoreProvider.jsx";
import { App } from "./app/App.jsx";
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
