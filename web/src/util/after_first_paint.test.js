import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { after_first_paint } from "./after_first_paint.js";

// A window with a controllable paint timeline: `paint(name)` delivers one paint entry to every
// observer, as the engine does when it paints.
function fake_window({ supports_paint = true } = {}) {
  const observers = [];
  class Observer {
    static supportedEntryTypes = supports_paint ? ["paint", "mark"] : ["mark"];
    constructor(callback) {
      this.callback = callback;
      this.connected = false;
    }
    observe() {
      this.connected = true;
      observers.push(this);
    }
    disconnect() {
      this.connected = false;
    }
  }
  return {
    PerformanceObserver: Observer,
    setTimeout: (...args) => setTimeout(...args),
    clearTimeout: (id) => clearTimeout(id),
    paint(name) {
      for (const observer of observers) {
        if (observer.connected) observer.callback({ getEntries: () => [{ name }] });
      }
    },
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("after_first_paint", () => {
  it("runs once, in a task of its own after the first contentful paint, not at the deadline again", () => {
    const win = fake_window();
    const job = vi.fn();
    after_first_paint(job, { latest_ms: 1000, win });
    win.paint("first-paint");
    vi.advanceTimersByTime(0);
    expect(job).not.toHaveBeenCalled();
    win.paint("first-contentful-paint");
    expect(job).not.toHaveBeenCalled();
    vi.advanceTimersByTime(0);
    expect(job).toHaveBeenCalledTimes(1);
    win.paint("first-contentful-paint");
    vi.advanceTimersByTime(5000);
    expect(job).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["no paint comes", true],
    ["paint timing is not offered", false],
  ])("runs at the deadline when %s", (_, supports_paint) => {
    const win = fake_window({ supports_paint });
    const job = vi.fn();
    after_first_paint(job, { latest_ms: 1000, win });
    vi.advanceTimersByTime(999);
    expect(job).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(job).toHaveBeenCalledTimes(1);
    win.paint("first-contentful-paint");
    vi.advanceTimersByTime(1000);
    expect(job).toHaveBeenCalledTimes(1);
  });
});
