// What the player needs of hls.js, in the chunk that loads with the player (engine_library.js).
export { default as Hls } from "hls.js";
export { engine_config } from "./engine_config.js";
