import React from "react";
import { Provider } from "react-redux";
import { app_store } from "./app_store.js";

export function StoreProvider({ children }) {
  return <Provider store={app_store}>{children}</Provider>;
}
