// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Channel, invoke, listen } from "./ipc.js";
import { update_discord_activity } from "./discord.js";
import { install_fake_bridge, remove_fake_bridge } from "../test_support/fake_bridge.js";

let bridge;
beforeEach(() => {
  localStorage.clear();
  bridge = install_fake_bridge({ update_rich_presence: () => null });
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  remove_fake_bridge();
});

describe("the Discord activity", () => {
  it.each([
    ["true", 0],
    ["", 1],
    ["1", 1],
    [null, 1],
  ])("disabled flag %s sends %s commands", async (flag, count) => {
    if (flag !== null) localStorage.setItem("discord_rich_presence_disabled", flag);
    await update_discord_activity("Смотрит", "Серия 1");
    const sent = bridge.calls.filter((c) => c.command === "update_rich_presence");
    expect(sent).toHaveLength(count);
    if (count) {
      expect(sent[0].args).toEqual({ details: "Смотрит", stateText: "Серия 1", largeImage: "your_image_key" });
    }
  });

  it("a failing activity command resolves and logs", async () => {
    install_fake_bridge({});
    await expect(update_discord_activity("a", "b")).resolves.toBeUndefined();
    expect(console.log).toHaveBeenCalledWith(
      "Ошибка обновления Rich Presence:",
      "Command update_rich_presence not found",
    );
  });
});

describe("channels and events", () => {
  it("hands messages over in index order, holding early arrivals", () => {
    const seen = [];
    const channel = new Channel((m) => seen.push(m));
    bridge.deliver(channel.id, { message: "b", id: 1 });
    expect(seen).toEqual([]);
    bridge.deliver(channel.id, { message: "a", id: 0 });
    bridge.deliver(channel.id, { message: "d", id: 3 });
    bridge.deliver(channel.id, { message: "c", id: 2 });
    expect(seen).toEqual(["a", "b", "c", "d"]);
    expect(JSON.stringify({ onMessage: channel })).toBe(`{"onMessage":"__CHANNEL__:${channel.id}"}`);
  });

  it("listen registers the handler and unlisten names the event id", async () => {
    bridge = install_fake_bridge({ "plugin:event|listen": () => 7, "plugin:event|unlisten": () => null });
    const got = [];
    const stop = await listen("deep-link://new-url", (e) => got.push(e.payload));
    const { args } = bridge.calls[0];
    expect(args).toMatchObject({ event: "deep-link://new-url", target: { kind: "Any" } });
    bridge.deliver(args.handler, { event: "deep-link://new-url", id: 7, payload: ["velm://x"] });
    expect(got).toEqual([["velm://x"]]);
    await stop();
    expect(bridge.calls[1]).toEqual({
      command: "plugin:event|unlisten",
      args: { event: "deep-link://new-url", eventId: 7 },
    });
  });
});

describe("read_local_file", () => {
  // The web process reader is the bridge's own business: the wrapper hands the call over as is.
  it("goes to the bridge's invoke like every other command, even beside a reader", async () => {
    globalThis.__velmora_read_local_file = vi.fn(() => new Uint8Array([1]));
    try {
      bridge = install_fake_bridge({ read_local_file: () => [7] });
      await expect(invoke("read_local_file", { path: "/d/a.ts" })).resolves.toEqual([7]);
      expect(bridge.calls).toEqual([{ command: "read_local_file", args: { path: "/d/a.ts" } }]);
      expect(globalThis.__velmora_read_local_file).not.toHaveBeenCalled();
    } finally {
      delete globalThis.__velmora_read_local_file;
    }
  });
});
