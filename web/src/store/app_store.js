import { create_store } from "./create_store.js";

// The page's one store, created when the script loads.
export const app_store = create_store();
