// @vitest-environment jsdom
import React from "react";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { latest_request, use_latest_request } from "./latest_request.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// A request answered after `ms` with its name, or failed when `fails`; what acted is logged the
// way a page acts on a reply: the result, or the end of the busy mark on failure.
function send(latest, log, { name, ms, fails = false }) {
  const current = latest.start();
  new Promise((resolve, reject) => setTimeout(() => (fails ? reject(new Error(name)) : resolve(name)), ms)).then(
    (result) => current() && log.push(`shown ${result}`),
    (error) => current() && log.push(`failed ${error.message}`),
  );
}

describe("latest_request", () => {
  it.each([
    ["answers in order", [{ name: "a", ms: 10 }, { name: "b", ms: 20 }], ["shown b"]],
    ["the older answers last", [{ name: "a", ms: 30 }, { name: "b", ms: 10 }], ["shown b"]],
    ["the older fails last", [{ name: "a", ms: 30, fails: true }, { name: "b", ms: 10 }], ["shown b"]],
    ["the newer fails, the older answers last", [{ name: "a", ms: 30 }, { name: "b", ms: 10, fails: true }], ["failed b"]],
    ["both at the same time", [{ name: "a", ms: 10 }, { name: "b", ms: 10 }], ["shown b"]],
    ["three, the middle one last", [{ name: "a", ms: 10 }, { name: "b", ms: 50 }, { name: "c", ms: 20 }], ["shown c"]],
    ["one alone", [{ name: "a", ms: 10 }], ["shown a"]],
  ])("%s", async (_, requests, expected) => {
    const latest = latest_request();
    const log = [];
    for (const request of requests) send(latest, log, request);
    await vi.advanceTimersByTimeAsync(100);
    expect(log).toEqual(expected);
  });

  it("a request started after an answer acts again; drop_all silences what is on its way", async () => {
    const latest = latest_request();
    const log = [];
    send(latest, log, { name: "a", ms: 10 });
    await vi.advanceTimersByTimeAsync(10);
    send(latest, log, { name: "b", ms: 10 });
    await vi.advanceTimersByTimeAsync(10);
    send(latest, log, { name: "c", ms: 10 });
    latest.drop_all();
    await vi.advanceTimersByTimeAsync(100);
    expect(log).toEqual(["shown a", "shown b"]);
  });

  it("kinds are separate: each instance orders only its own requests", async () => {
    const pages = latest_request();
    const counts = latest_request();
    const log = [];
    send(pages, log, { name: "page", ms: 30 });
    send(counts, log, { name: "count", ms: 10 });
    await vi.advanceTimersByTimeAsync(100);
    expect(log).toEqual(["shown count", "shown page"]);
  });
});

describe("use_latest_request", () => {
  it("keeps one instance across renders and makes replies stale once the component is left", async () => {
    const seen = [];
    function Probe({ tick }) {
      seen.push(use_latest_request());
      return <span>{tick}</span>;
    }
    const root = createRoot(document.createElement("div"));
    act(() => root.render(<Probe tick={1} />));
    act(() => root.render(<Probe tick={2} />));
    expect(seen[1]).toBe(seen[0]);
    const log = [];
    send(seen[0], log, { name: "late", ms: 10 });
    act(() => root.unmount());
    await vi.advanceTimersByTimeAsync(100);
    expect(log).toEqual([]);
  });
});
