// The engine's options besides its start position and loader; everything not named keeps the
// library's default. Plain values without imports, so a benchmark outside the page can use them.
export const ENGINE_OPTIONS = Object.freeze({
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
});
