import { vi } from "vitest";

// A stand-in for hls.js in tests: records its configuration and every call, and lets a test
// raise the engine's events.
export class FakeHls {
  static supported = true;
  static instances = [];
  static isSupported() {
    return FakeHls.supported;
  }
  static Events = { MEDIA_ATTACHED: "hlsMediaAttached", ERROR: "hlsError", FRAG_LOADING: "hlsFragLoading" };
  static ErrorTypes = { NETWORK_ERROR: "networkError", MEDIA_ERROR: "mediaError", OTHER_ERROR: "otherError" };
  static ErrorDetails = { BUFFER_FULL_ERROR: "bufferFullError" };
  static DefaultConfig = { loader: class {} };

  constructor(config) {
    this.config = { ...config };
    this.handlers = {};
    this.calls = [];
    this.media = null;
    this.loads = [];
    this.recoverMediaError = vi.fn();
    this.destroy = vi.fn(() => {
      this.media = null;
    });
    this.stopLoad = vi.fn();
    this.startLoad = vi.fn();
    FakeHls.instances.push(this);
  }
  on(event, handler) {
    (this.handlers[event] ??= []).push(handler);
  }
  emit(event, data) {
    for (const handler of this.handlers[event] ?? []) handler(event, data);
  }
  loadSource(src) {
    this.calls.push("loadSource");
    this.loads.push({ src, startPosition: this.config.startPosition });
  }
  attachMedia(media) {
    this.calls.push("attachMedia");
    this.media = media;
  }
  detachMedia() {
    this.calls.push("detachMedia");
    this.media = null;
  }
  static reset() {
    FakeHls.instances = [];
    FakeHls.supported = true;
  }
}
