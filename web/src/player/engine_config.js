import { CachedFragmentLoader } from "../offline/CachedFragmentLoader.js";

// The engine's options; everything not named keeps the library's default.
export function engine_config(start_position) {
  return {
    startPosition: start_position,
    loader: CachedFragmentLoader,
    autoStartLoad: true,
    startLevel: 0,
    capLevelToPlayerSize: false,
    enableWorker: true,
    lowLatencyMode: true,
    progressive: true,
    startFragPrefetch: true,
    maxBufferLength: 30,
    maxMaxBufferLength: 60,
    maxBufferSize: 60 * 1000 * 1000,
    maxBufferHole: 0.5,
    backBufferLength: 60,
  };
}
