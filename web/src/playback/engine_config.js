import { CachedFragmentLoader } from "../downloads/CachedFragmentLoader.js";
import { ENGINE_OPTIONS } from "./engine_options.js";

// The engine's options; everything not named keeps the library's default.
export function engine_config(start_position) {
  return { startPosition: start_position, loader: CachedFragmentLoader, ...ENGINE_OPTIONS };
}
