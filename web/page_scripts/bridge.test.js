import { describe, expect, it } from "vitest";
import { fakeMessageHandler, runPageScript } from "./test_support/page_window.js";

const ORIGIN = "http://localhost";
const SECRET = "5ec2e7";

// A posted call as the shell reads it: "<secret>\n<arguments>\n<command>", or the byte call's object.
function call(posted) {
  if (typeof posted !== "string") return posted;
  const first = posted.indexOf("\n");
  const second = posted.indexOf("\n", first + 1);
  return { secret: posted.slice(0, first), args: posted.slice(first + 1, second), cmd: posted.slice(second + 1) };
}

function page({ respond, cookies = {}, url, handlerName = "velmora", fetch } = {}) {
  const handler = fakeMessageHandler(respond);
  const window = runPageScript(
    "bridge.js",
    { origin: ORIGIN, secret: SECRET, handler: "velmora", label: "main", cookieCommand: "__velmora_cookies", cookies },
    {
      url,
      prepare: (w) => {
        w.webkit = { messageHandlers: { [handlerName]: handler } };
        if (fetch) w.fetch = fetch;
      },
    },
  );
  return { window, handler };
}

describe("the bridge's page side", () => {
  it("posts each call with the run's secret, its arguments as JSON text and bytes as numbers", async () => {
    const { window, handler } = page();
    const cases = [
      [["read_json", { name: "frags.json" }], { cmd: "read_json", args: '{"name":"frags.json"}' }],
      [["plugin:app|version"], { cmd: "plugin:app|version", args: "{}" }],
      [["plugin:app|version", undefined], { cmd: "plugin:app|version", args: "{}" }],
      [["odd\nname\u0000", { text: "a\nb\u2028" }], { cmd: "odd\nname\u0000", args: '{"text":"a\\nb\u2028"}' }],
      [["write_bytes", new Uint8Array([0, 7, 255])], { cmd: "write_bytes", bytes: [0, 7, 255] }],
      [["write_bytes", new Uint8Array([9, 1, 2, 3]).subarray(1, 3)], { cmd: "write_bytes", bytes: [1, 2] }],
      [["write_bytes", new window.Uint8Array([4, 5]).buffer], { cmd: "write_bytes", bytes: [4, 5] }],
    ];
    for (const [args] of cases) await window.ipc_bridge.invoke(...args);
    expect(handler.posted.map(call)).toEqual(cases.map(([, expected]) => ({ secret: SECRET, ...expected })));
  });

  it("settles each call once from its reply", async () => {
    const replies = {
      value: 'o{"a":[1,2]}',
      failure: 'e"Command nope not found"',
      nothing: "onull",
      empty: "",
      none: null,
      object: { ok: true, json: "1" },
      unknown: "x1",
    };
    const { window } = page({ respond: (message) => replies[call(message).cmd] });
    const { invoke } = window.ipc_bridge;
    await expect(invoke("value")).resolves.toEqual({ a: [1, 2] });
    await expect(invoke("failure")).rejects.toBe("Command nope not found");
    await expect(invoke("nothing")).resolves.toBeNull();
    for (const bad of ["empty", "none", "object", "unknown"]) await expect(invoke(bad)).rejects.toBe("invalid reply");
  });

  it("a call whose arguments cannot be written rejects its promise and posts nothing", async () => {
    const { window, handler } = page();
    const cyclic = {};
    cyclic.self = cyclic;
    for (const args of [{ size: 1n }, cyclic]) {
      let outcome;
      expect(() => (outcome = window.ipc_bridge.invoke("write_json", args))).not.toThrow();
      await expect(outcome).rejects.toMatchObject({ name: "TypeError" });
    }
    expect(handler.posted).toEqual([]);
  });

  it("fetches byte results from our origin and says when one is gone", async () => {
    const fetched = [];
    const fetch = async (url) => {
      fetched.push(url);
      if (url.endsWith("/gone")) return { ok: false };
      return { ok: true, arrayBuffer: async () => new Uint8Array([1, 2, 3]).buffer };
    };
    const { window } = page({ fetch, respond: (m) => (call(m).cmd === "old" ? "bgone" : "b17") });
    const bytes = await window.ipc_bridge.invoke("read_bytes");
    expect(Array.from(bytes)).toEqual([1, 2, 3]);
    await expect(window.ipc_bridge.invoke("old")).rejects.toBe("the result of old is no longer available");
    expect(fetched).toEqual([`${ORIGIN}/__bytes/17`, `${ORIGIN}/__bytes/gone`]);
  });

  it("installs nothing on another origin or without the shell's message handler", () => {
    for (const options of [{ url: "http://elsewhere.test/" }, { handlerName: "other" }]) {
      const { window } = page(options);
      expect(window.ipc_bridge).toBeUndefined();
      expect(window.__velmora_deliver).toBeUndefined();
    }
  });

  it("delivers to registered callbacks, once-only ones a single time, and cannot be replaced", () => {
    const { window } = page();
    const seen = [];
    const { transformCallback, unregisterCallback } = window.ipc_bridge;
    const lasting = transformCallback((m) => seen.push(["lasting", m]));
    const once = transformCallback((m) => seen.push(["once", m]), true);
    const dropped = transformCallback((m) => seen.push(["dropped", m]));
    expect(new Set([lasting, once, dropped]).size).toBe(3);
    unregisterCallback(dropped);
    for (const id of [lasting, once, dropped, 12345]) window.__velmora_deliver(id, 1);
    window.__velmora_deliver(lasting, 2);
    window.__velmora_deliver(once, 2);
    expect(seen).toEqual([["lasting", 1], ["once", 1], ["lasting", 2]]);

    const deliver = window.__velmora_deliver;
    window.eval("window.__velmora_deliver = () => {}; window.ipc_bridge = null;");
    expect(window.__velmora_deliver).toBe(deliver);
    expect(window.ipc_bridge.transformCallback).toBe(transformCallback);
    expect(window.ipc_bridge.metadata.currentWebview).toEqual({ windowLabel: "main", label: "main" });
  });

  it("keeps the page's cookies in the shell's store", async () => {
    const later = Date.now() + 60_000;
    const { window, handler } = page({
      cookies: { token: { value: "abc", expires: later }, old: { value: "x", expires: 1 }, lang: { value: "ru", expires: null } },
    });
    const { document } = window;
    expect(document.cookie).toBe("token=abc; lang=ru");
    document.cookie = "theme=dark; Max-Age=3600; Path=/";
    document.cookie = "token=; Max-Age=0";
    document.cookie = "lang=en; expires=Thu, 01 Jan 1970 00:00:00 GMT; max-age=60";
    expect(document.cookie).toBe("lang=en; theme=dark");
    await Promise.resolve();
    const posted = handler.posted.map(call);
    expect(posted.map((m) => m.secret)).toEqual([SECRET, SECRET, SECRET]);
    expect(posted.map((m) => m.cmd)).toEqual(Array(3).fill("__velmora_cookies"));
    const stored = JSON.parse(posted.at(-1).args);
    expect(Object.keys(stored)).toEqual(["lang", "theme"]);
    expect(stored.lang.value).toBe("en");
    expect(stored.theme.expires).toBeGreaterThan(Date.now());
  });
});

describe("read_local_file through the web process reader", () => {
  const READER = "__velmora_read_local_file";
  const bytes = new Uint8Array([0, 1, 254, 255]);
  // The command's answers as the shell gives them: a byte token for a pipe, errors as texts.
  const command = (message) => {
    const { cmd, args } = call(message);
    if (cmd !== "read_local_file") return "onull";
    const path = JSON.parse(args)?.path;
    return String(path).endsWith(".fifo") ? "b5" : 'e"No such file or directory (os error 2)"';
  };
  const fetch = async () => ({ ok: true, arrayBuffer: async () => new Uint8Array([7]).buffer });
  const readers = (handler) => handler.posted.map(call).filter((m) => m.cmd === "read_local_file");

  it("takes the bytes from the reader without asking the command", async () => {
    const { window, handler } = page({ respond: command, fetch });
    const seen = [];
    const read = new window.Uint8Array(bytes);  // the reader's array belongs to the page
    window[READER] = (path) => (seen.push(path), read);
    await expect(window.ipc_bridge.invoke("read_local_file", { path: "/d/frags/a.ts" })).resolves.toBe(read);
    expect(seen).toEqual(["/d/frags/a.ts"]);
    expect(handler.posted).toEqual([]);
  });

  // What the reader does not read, or what only the command can judge, gets the command's
  // answer, once: its bytes or its own error text.
  it.each([
    ["a pipe the reader leaves", () => null, { path: "/d/p.fifo" }, { bytes: [7] }],
    ["a missing file", () => null, { path: "/d/gone" }, { error: "No such file or directory (os error 2)" }],
    ["a reader that throws", () => { throw new Error("reader gone"); }, { path: "/d/gone" }, { error: "No such file or directory (os error 2)" }],
    ["a reader giving something else than bytes", () => "text", { path: "/d/gone" }, { error: "No such file or directory (os error 2)" }],
    ["no reader", undefined, { path: "/d/p.fifo" }, { bytes: [7] }],
    ["a path that is not a text", () => bytes, { path: 5 }, { error: "No such file or directory (os error 2)" }],
    ["no arguments", () => bytes, null, { error: "No such file or directory (os error 2)" }],
  ])("%s goes to the command", async (_, reader, args, expected) => {
    const { window, handler } = page({ respond: command, fetch });
    if (reader) window[READER] = reader;
    const answer = await window.ipc_bridge.invoke("read_local_file", args).then(
      (value) => (value instanceof window.Uint8Array || value instanceof Uint8Array ? { bytes: Array.from(value) } : value),
      (error) => ({ error }),
    );
    expect(answer).toEqual(expected);
    expect(readers(handler)).toEqual([{ secret: SECRET, cmd: "read_local_file", args: JSON.stringify(args) }]);
  });

  it("other commands never reach the reader", async () => {
    const { window, handler } = page({ respond: command });
    let hits = 0;
    window[READER] = () => (hits++, bytes);
    await window.ipc_bridge.invoke("read_json", { path: "/d/a.ts", filename: "x.json" });
    expect(hits).toBe(0);
    expect(handler.posted.map(call).map((m) => m.cmd)).toEqual(["read_json"]);
  });
});
