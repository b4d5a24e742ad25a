// The choice rules travel with the sources: the player's callers import everything from here.
export * from "../sources/sources.js";
export * from "./choice.js";
export * from "./skips.js";
export { format_clock } from "./clock.js";
