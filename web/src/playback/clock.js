// The player's clock text is the catalogue's: [hh:]mm:ss, hours only when there are any.
export { format_clock } from "../catalogue/formatting.js";
