// @vitest-environment jsdom
import React from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { create_harness, settle } from "../test_support/page_harness.jsx";
import { UpdateGate } from "./UpdateGate.jsx";
import {
  DOWNLOADED,
  DOWNLOADING,
  FOUND,
  INSTALLING,
  initial_update_steps,
  on_update_event,
  on_update_found,
} from "./update_steps.js";

const started = { event: "Started", data: { contentLength: 4096 } };
const progress = { event: "Progress", data: { chunkLength: 1024 } };
const finished = { event: "Finished" };
const run = (events) => events.reduce(on_update_event, on_update_found());

describe("the update screen's steps", () => {
  it.each([
    ["none yet", [], FOUND, []],
    ["started", [started], DOWNLOADING, [FOUND]],
    ["one chunk", [started, progress], DOWNLOADED, [FOUND, DOWNLOADING]],
    ["many chunks", [started, ...Array(50).fill(progress)], DOWNLOADED, [FOUND, DOWNLOADING]],
    ["many chunks, finished", [started, progress, progress, progress, finished], INSTALLING, [FOUND, DOWNLOADING, DOWNLOADED]],
    ["no chunk between start and end", [started, finished], INSTALLING, [FOUND, DOWNLOADED]],
    ["an unknown event changes nothing", [started, { event: "Other" }], DOWNLOADING, [FOUND]],
  ])("%s", (_, events, current, done) => {
    const steps = run(events);
    expect(steps).toEqual({ updating: true, current, finished: done });
  });

  it("nothing is shown before an update is found", () => {
    expect(initial_update_steps()).toEqual({ updating: false, current: "", finished: [] });
  });
});

const h = create_harness();
const UPDATE = { available: true, rid: 4, version: "1.4.0", currentVersion: "1.3.0", date: "2026-12-01", body: "Заметки", rawJson: {} };

function mount_gate(updater) {
  h.stop();
  h.start(updater);
  return h.mount(
    <UpdateGate>
      <div className="wrapped">страница</div>
    </UpdateGate>,
  );
}
const screen = (page) => ({
  current: page.$(".update_container_3")?.textContent ?? null,
  finished: page.texts(".update_step_done span:last-child"),
  wrapped: page.$(".wrapped") !== null,
});

let log;
beforeEach(() => {
  h.start();
  log = vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  h.stop();
  vi.restoreAllMocks();
});

describe("UpdateGate", () => {
  it.each([
    ["null", () => null],
    ["not available", () => ({ ...UPDATE, available: false })],
  ])("no update (%s): the wrapped view stays and nothing is downloaded", async (_, check) => {
    const page = mount_gate({ "plugin:updater|check": check });
    expect(screen(page).wrapped).toBe(true);
    await settle();
    expect(screen(page)).toEqual({ current: null, finished: [], wrapped: true });
    expect(h.bridge.calls.map((c) => c.command)).toEqual(["plugin:updater|check"]);
  });

  it("a failed check is logged as ch and the view stays", async () => {
    const page = mount_gate({ "plugin:updater|check": () => { throw "network down"; } });
    await settle();
    expect(screen(page).wrapped).toBe(true);
    expect(log).toHaveBeenCalledWith("ch", "network down");
  });

  it("an update replaces the view and reports the steps as the events arrive", async () => {
    let reject_install;
    const page = mount_gate({
      "plugin:updater|check": () => UPDATE,
      "plugin:updater|download_and_install": () => new Promise((_, reject) => (reject_install = reject)),
    });
    await settle();
    expect(screen(page)).toEqual({ current: `${FOUND}...`, finished: [], wrapped: false });
    expect(page.$(".auth_container img.logo")).not.toBeNull();
    expect(page.$(".update_container_3 .loader")).not.toBeNull();
    expect(log).toHaveBeenCalledWith("found update 1.4.0 from 2026-12-01 with notes Заметки");

    const call = h.bridge.calls.find((c) => c.command === "plugin:updater|download_and_install");
    expect(call.args.rid).toBe(4);
    const channel = Number(call.args.onEvent.replace("__CHANNEL__:", ""));
    const deliver = async (message, id) => {
      h.bridge.deliver(channel, { message, id });
      await settle(1);
    };
    await deliver(started, 0);
    expect(log).toHaveBeenCalledWith("started downloading 4096 bytes");
    await deliver(progress, 1);
    await deliver(progress, 2);
    expect(screen(page)).toEqual({ current: `${DOWNLOADED}...`, finished: [FOUND, DOWNLOADING], wrapped: false });
    await deliver(finished, 3);
    expect(screen(page)).toEqual({ current: `${INSTALLING}...`, finished: [FOUND, DOWNLOADING, DOWNLOADED], wrapped: false });
    expect(page.$$(".update_step_done .material-symbols-rounded").map((e) => e.textContent)).toEqual(["check", "check", "check"]);

    reject_install("The update's signature is not valid");
    await settle();
    expect(screen(page)).toEqual({ current: `${INSTALLING}...`, finished: [FOUND, DOWNLOADING, DOWNLOADED], wrapped: false });
    expect(h.bridge.calls.filter((c) => c.command === "plugin:updater|check")).toHaveLength(1);
  });

  it("a download that fails before any event leaves the screen on its first step", async () => {
    const page = mount_gate({
      "plugin:updater|check": () => UPDATE,
      "plugin:updater|download_and_install": () => { throw "Download request failed with status: 500"; },
    });
    await settle();
    expect(screen(page)).toEqual({ current: `${FOUND}...`, finished: [], wrapped: false });
    expect(log).toHaveBeenCalledWith("Ошибка обновления:", "Download request failed with status: 500");
  });
});
