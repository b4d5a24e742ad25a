import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { install_fake_bridge, remove_fake_bridge } from "../test_support/fake_bridge.js";
import { WebSocketConnection } from "./WebSocketConnection.js";
import { create_events_socket } from "./events_socket.js";
import { connect_into_slot, create_reconnect_timer, empty_slot } from "./connection_slot.js";
import { GIVEN_UP_TEXT, LIVED_MS, RECONNECT_MAX_MS, RECONNECT_MS } from "./reconnect_rules.js";
import { send_watch_report, watch_report_frame } from "./watch_report.js";
import { create_hub_socket } from "../watch_together/hub_socket.js";
import { fixed_bearer } from "../test_support/fixed_bearer.js";

let bridge;
beforeEach(() => {
  bridge = install_fake_bridge({
    "plugin:websocket|connect": () => 41,
    "plugin:websocket|send": () => null,
  });
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  remove_fake_bridge();
});

describe("WebSocketConnection", () => {
  it("hands the plugin lower-cased, sorted header pairs and a channel", async () => {
    const connection = await WebSocketConnection.connect("wss://h/events/ws/connect", {
      headers: { "Velmora-From": "desktop/win/1.3.0", Authorization: "Bearer t" },
    });
    expect(connection.id).toBe(41);
    const { args } = bridge.calls[0];
    expect(args.config.headers).toEqual([
      ["authorization", "Bearer t"],
      ["velmora-from", "desktop/win/1.3.0"],
    ]);
    expect(args.onMessage).toMatch(/^__CHANNEL__:\d+$/);
  });

  it("delivers to every listener in index order; a removed listener hears nothing more", async () => {
    const connection = await WebSocketConnection.connect("wss://h/x", {});
    const channel_id = Number(bridge.calls[0].args.onMessage.split(":")[1]);
    const first = [];
    const second = [];
    const remove_first = connection.addListener((v) => first.push(v.data));
    connection.addListener((v) => second.push(v.data));
    bridge.deliver(channel_id, { id: 1, message: { type: "Text", data: "b" } });
    bridge.deliver(channel_id, { id: 0, message: { type: "Text", data: "a" } });
    remove_first();
    bridge.deliver(channel_id, { id: 2, message: { type: "Text", data: "c" } });
    expect(first).toEqual(["a", "b"]);
    expect(second).toEqual(["a", "b", "c"]);
  });

  it("keeps what arrives before the first listener for it, in order", async () => {
    let channel_id;
    const fake = install_fake_bridge({
      "plugin:websocket|connect": ({ onMessage }) => {
        // The failure overtakes the answer to connect.
        channel_id = onMessage.id;
        fake.deliver(channel_id, { id: 0, message: "IO error: Connection reset by peer" });
        return 41;
      },
    });
    const connection = await WebSocketConnection.connect("wss://h/x", {});
    const heard = [];
    connection.addListener((v) => heard.push(v));
    fake.deliver(channel_id, { id: 1, message: { type: "Text", data: "later" } });
    const second = [];
    connection.addListener((v) => second.push(v));
    fake.deliver(channel_id, { id: 2, message: { type: "Text", data: "last" } });
    expect(heard).toEqual([
      "IO error: Connection reset by peer",
      { type: "Text", data: "later" },
      { type: "Text", data: "last" },
    ]);
    expect(second).toEqual([{ type: "Text", data: "last" }]);
  });

  it.each([
    ["a text", "hi", { type: "Text", data: "hi" }],
    ["an array", [1, 2], { type: "Binary", data: [1, 2] }],
    ["a message", { type: "Ping", data: [] }, { type: "Ping", data: [] }],
  ])("send wraps %s", async (_, message, sent) => {
    const connection = await WebSocketConnection.connect("wss://h/x", {});
    await connection.send(message);
    expect(bridge.calls[1]).toEqual({ command: "plugin:websocket|send", args: { id: 41, message: sent } });
  });

  it("refuses other values before sending anything, and disconnect sends Close 1000", async () => {
    const connection = await WebSocketConnection.connect("wss://h/x", {});
    await expect(connection.send(5)).rejects.toThrow();
    expect(bridge.calls).toHaveLength(1);
    await connection.disconnect();
    expect(bridge.calls[1].args.message).toEqual({
      type: "Close",
      data: { code: 1000, reason: "Disconnected by client" },
    });
  });
});

// A fake connection factory: each attempt answers from the list, in order.
function fake_connector(outcomes) {
  const attempts = [];
  const connect = vi.fn(async (url, config) => {
    const outcome = outcomes[attempts.length] ?? outcomes[outcomes.length - 1];
    const listeners = [];
    const connection = {
      listeners,
      sent: [],
      addListener: (fn) => {
        listeners.push(fn);
        return () => listeners.splice(listeners.indexOf(fn), 1);
      },
      disconnect: vi.fn(async () => {}),
      send: vi.fn(async (m) => connection.sent.push(m)),
    };
    attempts.push({ url, config, connection });
    if (outcome === "fail") throw "IO error: connection refused";
    return connection;
  });
  return { connect, attempts };
}

describe("events socket", () => {
  beforeEach(() => vi.useFakeTimers());

  const make = (outcomes, token = () => "tok") => {
    const connector = fake_connector(outcomes);
    const socket = create_events_socket({
      connect: connector.connect,
      bearer: fixed_bearer(token),
      client_tag: async () => "desktop/win/1.3.0",
    });
    return { socket, ...connector };
  };

  it("connects once with the token and tag, and not again unless forced", async () => {
    const { socket, attempts } = make(["ok"]);
    await socket.open();
    await socket.connect_events_socket(false);
    expect(attempts).toHaveLength(1);
    expect(attempts[0].url).toMatch(/^wss:\/\/.+\/events\/ws\/connect$/);
    expect(attempts[0].config.headers).toEqual({
      Authorization: "Bearer tok",
      "Velmora-From": "desktop/win/1.3.0",
    });
    expect(socket.slot.current).toBe(attempts[0].connection);
  });

  it("retries 3 s after a failed attempt, reading the token again", async () => {
    let token = null;
    const { socket, attempts } = make(["fail", "ok"], () => token);
    await socket.open();
    expect(attempts[0].config.headers.Authorization).toBe("Bearer null");
    token = "renewed";
    await vi.advanceTimersByTimeAsync(RECONNECT_MS - 1);
    expect(attempts).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempts).toHaveLength(2);
    expect(attempts[1].config.headers.Authorization).toBe("Bearer renewed");
    expect(socket.slot.current).toBe(attempts[1].connection);
  });

  it.each([
    ["a failure report with error", "IO error: reset", 2],
    ["a report without error", "Space limit exceeded: 65536", 1],
    ["a text message mentioning error", { type: "Text", data: "error" }, 1],
    ["a close from the server", { type: "Close", data: null }, 1],
  ])("%s leads to %s attempts", async (_, value, expected) => {
    const { socket, attempts } = make(["ok"]);
    await socket.open();
    attempts[0].connection.listeners[0](value);
    await vi.advanceTimersByTimeAsync(RECONNECT_MS);
    expect(attempts).toHaveLength(expected);
    if (expected === 2) {
      expect(attempts[0].connection.disconnect).toHaveBeenCalled();
      expect(socket.slot.current).toBe(attempts[1].connection);
    }
  });

  it("close drops the pending reconnection", async () => {
    const { socket, attempts } = make(["fail"]);
    await socket.open();
    socket.close();
    await vi.advanceTimersByTimeAsync(RECONNECT_MS * 3);
    expect(attempts).toHaveLength(1);
  });

  it("an attempt that completes after close is disconnected, not kept", async () => {
    const connection = { addListener: vi.fn(), disconnect: vi.fn(async () => {}) };
    let finish;
    const socket = create_events_socket({
      connect: () => new Promise((resolve) => (finish = () => resolve(connection))),
      bearer: fixed_bearer(() => "tok"),
      client_tag: async () => "tag",
    });
    const opening = socket.open();
    await vi.advanceTimersByTimeAsync(0);
    socket.close();
    finish();
    await opening;
    expect(socket.slot.current).toBeNull();
    expect(connection.disconnect).toHaveBeenCalled();
  });

  it("close disconnects the open connection and empties the slot", async () => {
    const { socket, attempts } = make(["ok"]);
    await socket.open();
    socket.close();
    expect(attempts[0].connection.disconnect).toHaveBeenCalled();
    expect(socket.slot.current).toBeNull();
  });
});

// The plugin as the page meets it: each connect opens a new connection id with its own channel;
// what a connection delivers goes through that channel in index order.
function fake_plugin() {
  const channels = new Map(); // connection id → { channel, next }
  const closed = [];
  let next_id = 1;
  const plugin = install_fake_bridge({
    "plugin:websocket|connect": ({ onMessage }) => {
      const id = next_id++;
      channels.set(id, { channel: onMessage.id, next: 0 });
      return id;
    },
    "plugin:websocket|send": ({ id, message }) => {
      if (message.type === "Close") closed.push(id);
      return null;
    },
  });
  return {
    closed,
    opened: () => [...channels.keys()],
    deliver(id, message) {
      const entry = channels.get(id);
      plugin.deliver(entry.channel, { id: entry.next++, message });
    },
  };
}

// Both sockets over the real connection object; `heard` lists the data texts their listeners
// acted on (the hub hands frames on, the events socket logs them).
const socket_kinds = {
  events() {
    const socket = create_events_socket({ bearer: fixed_bearer(() => "t"), client_tag: async () => "tag" });
    const heard = () =>
      console.log.mock.calls.filter((c) => c[0] === "📩 Сообщение от сервера:" && c[2] === "Text").map((c) => c[3]);
    return { open: () => socket.open(), force: () => socket.connect_events_socket(true), close: socket.close, heard };
  },
  hub() {
    const frames = [];
    const socket = create_hub_socket({ hub_key: "K", on_frame: (f) => frames.push(JSON.stringify(f)), bearer: fixed_bearer(() => "t") });
    return {
      open: () => socket.connect_hub_socket(false),
      force: () => socket.connect_hub_socket(true),
      close: socket.close,
      heard: () => frames,
    };
  },
};
const text_frame = (value) => ({ type: "Text", data: JSON.stringify({ key: "x", value }) });

describe.each(Object.keys(socket_kinds))("%s socket: one connection at a time", (kind) => {
  let plugin;
  beforeEach(() => {
    vi.useFakeTimers();
    plugin = fake_plugin();
  });

  it("a second failure report from a replaced connection starts nothing; only the new one is heard, until close", async () => {
    const socket = socket_kinds[kind]();
    await socket.open();
    plugin.deliver(1, "IO error: Connection reset by peer");
    await vi.advanceTimersByTimeAsync(3000);
    expect(plugin.opened()).toEqual([1, 2]);
    // The dead connection reports again (its Close could not be written either).
    plugin.deliver(1, "IO error: Broken pipe");
    await vi.advanceTimersByTimeAsync(3000 * 3);
    expect(plugin.opened()).toEqual([1, 2]);
    plugin.deliver(1, text_frame("old"));
    plugin.deliver(2, text_frame("new"));
    socket.close();
    await vi.advanceTimersByTimeAsync(0);
    plugin.deliver(2, text_frame("after close"));
    expect(socket.heard()).toEqual([text_frame("new").data]);
    expect(plugin.closed).toEqual([1, 2]);
  });

  it.each([
    [1012, [1, 2]],
    [1001, [1, 2]],
    [1000, [1]],
    [1008, [1]],
  ])("after a Close %s from the server, exactly the connections %j", async (code, opened) => {
    const socket = socket_kinds[kind]();
    await socket.open();
    plugin.deliver(1, { type: "Close", data: { code, reason: "r" } });
    await vi.advanceTimersByTimeAsync(RECONNECT_MS);
    expect(plugin.opened()).toEqual(opened);
    await vi.advanceTimersByTimeAsync(RECONNECT_MS * 30);
    expect(plugin.opened()).toEqual(opened);
    socket.close();
  });

  it("a server that keeps ending connections at once is asked ever less often, until one lives", async () => {
    const socket = socket_kinds[kind]();
    await socket.open();
    const opened_after = async (id, value, ms) => {
      plugin.deliver(id, value);
      await vi.advanceTimersByTimeAsync(ms - 1);
      const before = plugin.opened().length;
      await vi.advanceTimersByTimeAsync(1);
      return [before, plugin.opened().length];
    };
    const restart = { type: "Close", data: { code: 1012, reason: "Service restart" } };
    expect(await opened_after(1, restart, RECONNECT_MS)).toEqual([1, 2]);
    expect(await opened_after(2, "IO error: the server stopped answering", 2 * RECONNECT_MS)).toEqual([2, 3]);
    expect(await opened_after(3, restart, 4 * RECONNECT_MS)).toEqual([3, 4]);
    await vi.advanceTimersByTimeAsync(LIVED_MS);
    expect(await opened_after(4, restart, RECONNECT_MS)).toEqual([4, 5]);
    socket.close();
  });

  it("a forced reconnect ends the connection it replaces, which is heard no more", async () => {
    const socket = socket_kinds[kind]();
    await socket.open();
    await socket.force();
    expect(plugin.opened()).toEqual([1, 2]);
    expect(plugin.closed).toEqual([1]);
    plugin.deliver(1, text_frame("old"));
    plugin.deliver(1, "IO error: Connection reset by peer");
    plugin.deliver(2, text_frame("new"));
    await vi.advanceTimersByTimeAsync(3000 * 2);
    expect(plugin.opened()).toEqual([1, 2]);
    expect(socket.heard()).toEqual([text_frame("new").data]);
  });
});

describe("watch report", () => {
  it("orders its members and rounds the time", () => {
    const frame = watch_report_frame({
      anime: { id: 7, titles: { russian: "Наруто" } },
      episode: { number: 3 },
      translation: { title: "AniLibria" },
      time: 61.6,
    });
    expect(frame).toBe(
      '{"key":"send_watch_data","value":{"anime_id":7,"episode":3,"translation":"AniLibria",' +
        '"time":62,"agent":"Desktop App","anime_title":"Наруто"}}',
    );
  });

  it("without anime or translation reports 0 and ??? and no translation member", () => {
    const value = JSON.parse(watch_report_frame({ time: 4 })).value;
    expect(value).toEqual({ anime_id: 0, episode: 0, time: 4, agent: "Desktop App", anime_title: "???" });
    expect("translation" in value).toBe(false);
  });

  it("sends nothing at position 0 or with an empty slot", () => {
    const connection = { send: vi.fn(async () => {}) };
    send_watch_report({ current: connection }, { time: 0 });
    send_watch_report({ current: null }, { time: 10 });
    expect(connection.send).not.toHaveBeenCalled();
    send_watch_report({ current: connection }, { time: 10 });
    expect(connection.send).toHaveBeenCalledTimes(1);
  });
});

describe("create_reconnect_timer", () => {
  beforeEach(() => vi.useFakeTimers());

  it.each([
    ["fires once after the delay for repeated schedules", [true, true], false, 1],
    ["schedules nothing when not wanted", [false, false], false, 0],
    ["drops an attempt no longer wanted when the timer fires", [true, false], false, 0],
    ["drops a cancelled attempt", [true, true], true, 0],
  ])("%s", (_name, wanted_answers, cancel, attempts) => {
    const reconnect = vi.fn();
    const timer = create_reconnect_timer(reconnect);
    const answers = [...wanted_answers];
    const still_wanted = () => (answers.length > 1 ? answers.shift() : answers[0]);
    timer.schedule(still_wanted, 0);
    timer.schedule(still_wanted, 0);
    if (cancel) timer.cancel();
    vi.advanceTimersByTime(RECONNECT_MS - 1);
    expect(reconnect).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(reconnect).toHaveBeenCalledTimes(attempts);
  });

  it("waits longer each time a connection ends too soon, until one lived or it is cancelled", () => {
    const reconnect = vi.fn();
    const timer = create_reconnect_timer(reconnect);
    // How long after scheduling the reconnection came, for connections that lived so long; null
    // when none came within the longest pause the rules allow.
    const pause_after = (lived_ms) => {
      const before = reconnect.mock.calls.length;
      timer.schedule(() => true, lived_ms);
      for (let waited = 1000; waited <= RECONNECT_MAX_MS; waited += 1000) {
        vi.advanceTimersByTime(1000);
        if (reconnect.mock.calls.length !== before) return waited;
      }
      return null;
    };
    expect([0, 0, 10, 0, LIVED_MS, 5].map(pause_after)).toEqual([3000, 6000, 12000, 24000, 3000, 6000]);
    timer.cancel();
    expect(pause_after(0)).toBe(3000);
  });

  it("empty_slot empties the slot, stops listening and ends the connection; an empty slot is fine", async () => {
    const connection = { disconnect: vi.fn(() => Promise.reject(new Error("gone"))) };
    const release = vi.fn();
    const slot = { current: connection, release };
    empty_slot(slot);
    expect(slot.current).toBeNull();
    expect(release).toHaveBeenCalledTimes(1);
    expect(connection.disconnect).toHaveBeenCalledTimes(1);
    expect(() => empty_slot(slot)).not.toThrow();
  });
});

describe("connect_into_slot", () => {
  it.each([
    ["keeps a wanted connection and listens to it", true, true, { kept: true, ended: 0, retries: 0 }],
    ["ends a connection that arrives when no longer wanted", true, false, { kept: false, ended: 1, retries: 0 }],
    ["retries a failed attempt that is still wanted", false, true, { kept: false, ended: 0, retries: 1 }],
    ["drops a failed attempt no longer wanted", false, false, { kept: false, ended: 0, retries: 0 }],
  ])("%s", async (_name, opens, wanted, expected) => {
    const connection = { disconnect: vi.fn(() => Promise.resolve()), addListener: vi.fn() };
    const listener = () => {};
    const slot = { current: null };
    const retry = vi.fn();
    await connect_into_slot(slot, {
      open: async () => {
        if (!opens) throw new Error("refused");
        return connection;
      },
      still_wanted: () => wanted,
      opened_text: "open",
      listener_for: (c) => (c === connection ? listener : null),
      retry,
    });
    expect(slot.current === connection).toBe(expected.kept);
    expect(connection.addListener.mock.calls).toEqual(expected.kept ? [[listener]] : []);
    expect(connection.disconnect).toHaveBeenCalledTimes(expected.ended);
    expect(retry).toHaveBeenCalledTimes(expected.retries);
  });
});

// A wake or a network change: the shell ends every attempt still connecting (it answers with
// its given-up text) and the page hears the change; either may reach the page first.
describe.each(["events", "hub"])("%s socket through a wake or a network change", (kind) => {
  beforeEach(() => vi.useFakeTimers());

  // `outcomes`: what each attempt meets in turn: "ok", a failure text, or "hang" (an attempt
  // that waits until the shell gives it up).
  function make(outcomes) {
    const attempts = [];
    let heard_change = () => {};
    const watch_network = (handler) => {
      heard_change = handler;
      return () => (heard_change = () => {});
    };
    const connect = () =>
      new Promise((resolve, reject) => {
        const attempt = { outcome: outcomes[attempts.length] };
        attempts.push(attempt);
        if (attempt.outcome === "ok") resolve({ addListener: () => () => {}, disconnect: async () => {} });
        else if (attempt.outcome === "hang") attempt.give_up = () => reject(GIVEN_UP_TEXT);
        else reject(attempt.outcome);
      });
    const bearer = fixed_bearer(() => "t");
    const socket =
      kind === "events"
        ? create_events_socket({ connect, bearer, client_tag: async () => "tag", watch_network })
        : create_hub_socket({ hub_key: "K", on_frame: () => {}, connect, bearer, watch_network });
    const open = () => (kind === "events" ? socket.open() : socket.connect_hub_socket(false));
    return { socket, attempts, open, network_changed: () => heard_change() };
  }

  it.each([["the attempt's end first"], ["the change first"]])(
    "an attempt hanging at the wake is tried again at once (%s)",
    async (order) => {
      const { socket, attempts, open, network_changed } = make(["hang", "ok"]);
      open();
      await vi.advanceTimersByTimeAsync(0);
      expect(attempts).toHaveLength(1);
      if (order === "the change first") network_changed();
      attempts[0].give_up();
      if (order !== "the change first") network_changed();
      await vi.advanceTimersByTimeAsync(0);
      expect(attempts).toHaveLength(2);
      expect(socket.slot.current).not.toBeNull();
      await vi.advanceTimersByTimeAsync(RECONNECT_MAX_MS);
      expect(attempts).toHaveLength(2);
      socket.close();
    },
  );

  it("a growing pause still waiting at the wake ends at once, and the pauses start afresh", async () => {
    const down = "IO error: Network is unreachable";
    const { socket, attempts, open, network_changed } = make([down, down, down, down, "ok"]);
    await open();
    await vi.advanceTimersByTimeAsync(RECONNECT_MS + 2 * RECONNECT_MS);
    expect(attempts).toHaveLength(3);
    // 1 s into the 12 s pause.
    await vi.advanceTimersByTimeAsync(1000);
    network_changed();
    await vi.advanceTimersByTimeAsync(0);
    expect(attempts).toHaveLength(4);
    await vi.advanceTimersByTimeAsync(RECONNECT_MS - 1);
    expect(attempts).toHaveLength(4);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempts).toHaveLength(5);
    expect(socket.slot.current).not.toBeNull();
    socket.close();
  });
});
