import { afterEach, describe, expect, it, vi } from "vitest";
import { short_alias_base, site_api_host } from "../config/hosts.js";
import { RECONNECT_MS } from "../sockets/reconnect_rules.js";
import {
  add_chat_message,
  follow_owner_steps,
  hub_socket_url,
  invite_link,
  member_watch_text,
  parse_invite,
} from "./hub_rules.js";
import { create_hub_socket } from "./hub_socket.js";
import { fixed_bearer } from "../test_support/fixed_bearer.js";

describe("parse_invite", () => {
  it.each([
    ["any prefix, id and hub", "https://x.example/watch_together/77?hub=K1", { id: "77", hub: "K1" }],
    ["no ?hub=: a new hub", "velm.io/watch_together/77", { id: "77", hub: undefined }],
    ["two ?hub=: the text between them", "watch_together/77?hub=A?hub=B", { id: "77", hub: "A" }],
    ["the last watch_together/ counts", "a/watch_together/1/watch_together/77?hub=K", { id: "77", hub: "K" }],
    ["blanks are kept", " watch_together/77 ?hub= K ", { id: "77 ", hub: " K " }],
    ["an empty key", "watch_together/77?hub=", { id: "77", hub: "" }],
    ["no watch_together/", "https://x.example/anime/77?hub=K", null],
    ["not a text", undefined, null],
  ])("%s", (_, text, expected) => {
    expect(parse_invite(text)).toEqual(expected);
  });

  it("a new hub's invite reads plainly", () => {
    expect(invite_link(5114, "1765800000000")).toBe(`${short_alias_base}/watch_together/5114?hub=1765800000000`);
  });

  it.each(["1765800000000", "K&1", "a#b", "a/b", "100%", "%41", "a b", "Комната 5", "x?hub=y", "a+b=c"])(
    "the invite for key %j reads back as that key and joins that hub",
    (key) => {
      const invite = parse_invite(invite_link(5114, key));
      expect(invite).toEqual({ id: "5114", hub: key });
      expect(new URL(hub_socket_url(invite.hub)).searchParams.getAll("subs")).toEqual([`hub_${key}`]);
    },
  );

  it("a typed key that is not a valid encoding is kept as typed", () => {
    expect(parse_invite("watch_together/77?hub=K%zz")).toEqual({ id: "77", hub: "K%zz" });
  });
});

describe("hub_socket_url", () => {
  it.each([
    ["1765800000000", "hub_1765800000000"],
    ["a&subs=hub_b#c/d", "hub_a%26subs%3Dhub_b%23c%2Fd"],
  ])("key %j joins only its own hub", (key, subs) => {
    const url = hub_socket_url(key);
    expect(url).toBe(`wss://${site_api_host}/ws3/connect?subs=${subs}`);
    expect(new URL(url).searchParams.getAll("subs")).toEqual([`hub_${key}`]);
  });
});

describe("follow_owner_steps", () => {
  const anidub = { title: "AniDUB" };
  const subs = { title: "Subs" };
  const episodes = [
    { number: 1, translations: [anidub, subs] },
    { number: 2, translations: [anidub] },
  ];
  const player = { time: 100, paused: false, episode: episodes[0], translation: anidub, episodes };
  const hub = (watch_data, owner = "ann", users = [{ username: "ann", watch_data }, { username: "bob" }]) => ({
    owner,
    users,
  });
  const playing = (time, more = {}) => ({ is_paused: false, time, episode: 1, translation: "AniDUB", ...more });

  it.each([
    ["3 s behind: not moved", hub(playing(103)), {}],
    ["3 s ahead: not moved", hub(playing(97)), {}],
    ["3.5 s behind: seeks", hub(playing(103.5)), { seek: 103.5 }],
    ["far behind: seeks", hub(playing(160)), { seek: 160 }],
    ["owner paused: pauses", hub(playing(100, { is_paused: true })), { play: false }],
    ["owner's time 0: nothing", hub(playing(0, { is_paused: true, episode: 2 })), {}],
    ["owner's time absent: nothing", hub({ is_paused: true, episode: 2 }), {}],
    ["owner not among users", hub(playing(500), "cat"), {}],
    ["I am the owner", hub(playing(500), "bob", [{ username: "bob", watch_data: playing(500) }]), {}],
    ["no hub state", null, {}],
    ["episode switch", hub(playing(100, { episode: 2 })), { episode: episodes[1], translation: anidub }],
    ["translation switch", hub(playing(100, { translation: "Subs" })), { episode: episodes[0], translation: subs }],
    ["episode missing: keeps both", hub(playing(100, { episode: 9 })), {}],
    [
      "translation missing: episode only, position and pause still",
      hub(playing(300, { episode: 2, translation: "Subs", is_paused: true })),
      { seek: 300, play: false, episode: episodes[1] },
    ],
    [
      "the first entry of the owner counts",
      hub(playing(100), "ann", [{ username: "ann", watch_data: playing(100) }, { username: "ann", watch_data: playing(900) }]),
      {},
    ],
  ])("%s", (_, info, expected) => {
    expect(follow_owner_steps(info, "bob", player)).toEqual(expected);
  });

  it("sets a paused follower playing again", () => {
    expect(follow_owner_steps(hub(playing(100)), "bob", { ...player, paused: true })).toEqual({ play: true });
  });

  // The hub repeats the owner's last report in every state it sends, also while the owner sends
  // nothing (its laptop asleep). A follower that plays on for `reports.length` seconds, one hub
  // state a second: its position after each one, and the seeks it made. `moves` are the user's
  // own seeks, by the second at which they happen.
  const paused_at = (time, more = {}) => playing(time, { is_paused: true, ...more });
  it.each([
    [
      "a silent playing owner: followed once, then the follower plays on",
      [playing(3), playing(3), playing(3), playing(3), playing(3), playing(3), playing(3)],
      { time: 20, paused: false }, {},
      [3, 4, 5, 6, 7, 8, 9], [3],
    ],
    [
      "a playing owner going silent: its last moving report is followed, then no more",
      [playing(1), playing(2), playing(3), playing(3), playing(3), playing(3), playing(3), playing(3)],
      { time: 1, paused: false }, {},
      [1, 2, 3, 4, 5, 6, 7, 8], [],
    ],
    [
      "a paused owner: held where it is, and brought back after the user's own seek",
      [paused_at(3), paused_at(3), paused_at(3), paused_at(3), paused_at(3)],
      { time: 20, paused: false }, { 2: 10 },
      [3, 3, 3, 3, 3], [3, 3],
    ],
    [
      "a moving owner: followed as far as it moves",
      [playing(3), playing(4), playing(5), playing(30), playing(31)],
      { time: 20, paused: false }, {},
      [3, 4, 5, 30, 31], [3, 30],
    ],
    [
      "a paused owner that plays on from the same second: the follower plays with it",
      [paused_at(3), paused_at(3), playing(3), playing(4)],
      { time: 3, paused: true }, {},
      [3, 3, 3, 4], [],
    ],
  ])("%s", (_, reports, start, moves, positions, seeks) => {
    let { time, paused } = start;
    let previous = null;
    const seen = [];
    const seeked = [];
    reports.forEach((report, second) => {
      if (second > 0 && !paused) time += 1;
      if (moves[second] !== undefined) time = moves[second];
      const info = hub(report);
      const steps = follow_owner_steps(info, "bob", { ...player, time, paused }, previous);
      previous = info;
      if (steps.seek !== undefined) {
        seeked.push(steps.seek);
        time = steps.seek;
      }
      if (steps.play !== undefined) paused = !steps.play;
      seen.push(time);
    });
    expect({ positions: seen, seeks: seeked }).toEqual({ positions, seeks });
  });
});

describe("member_watch_text", () => {
  it.each([
    ["everything", { is_paused: true, episode: 3, translation: "AniDUB" }, "3 эп, AniDUB, на паузе"],
    ["playing", { is_paused: false, episode: 3, translation: "AniDUB" }, "3 эп, AniDUB"],
    ["no translation", { episode: 3 }, "3 эп"],
    ["no episode", { translation: "AniDUB", is_paused: true }, "AniDUB, на паузе"],
    ["the service's blank report", { is_paused: false, time: 0, episode: 0, anime_id: 0, translation: "" }, ""],
    ["nothing reported", undefined, ""],
  ])("%s", (_, data, text) => {
    expect(member_watch_text(data)).toBe(text);
  });
});

describe("add_chat_message", () => {
  const m = (ID, text) => ({ ID, user_name: "ann", text });
  it.each([
    ["appends a new message", [m("1", "a")], m("2", "b"), [m("1", "a"), m("2", "b")]],
    ["the later of two with one ID, at the end", [m("1", "a"), m("2", "b")], m("1", "c"), [m("2", "b"), m("1", "c")]],
    ["into an empty list", [], m("1", "a"), [m("1", "a")]],
  ])("%s", (_, list, message, expected) => {
    expect(add_chat_message(list, message)).toEqual(expected);
  });
});

describe("create_hub_socket", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function fake_connection() {
    const listeners = new Set();
    return {
      sent: [],
      closed: 0,
      addListener: (l) => {
        listeners.add(l);
        return () => listeners.delete(l);
      },
      deliver: (value) => [...listeners].forEach((l) => l(value)),
      send(text) {
        this.sent.push(text);
        return Promise.resolve();
      },
      disconnect() {
        this.closed += 1;
        return Promise.resolve();
      },
    };
  }

  it("connects with the bearer token only, hands on JSON frames, ignores the rest; never logs the token", async () => {
    const logs = [];
    vi.spyOn(console, "log").mockImplementation((...args) => logs.push(JSON.stringify(args)));
    const connection = fake_connection();
    const connect = vi.fn(async () => connection);
    const frames = [];
    const socket = create_hub_socket({ hub_key: "K&x", on_frame: (f) => frames.push(f), connect, bearer: fixed_bearer(() => "SECRET") });
    await socket.connect_hub_socket(false);
    await socket.connect_hub_socket(false);
    expect(connect).toHaveBeenCalledTimes(1);
    expect(connect.mock.calls[0]).toEqual([hub_socket_url("K&x"), { headers: { Authorization: "Bearer SECRET" } }]);
    connection.deliver({ type: "Text", data: '{"key":"hub_info","value":{"owner":"ann","users":[]}}' });
    connection.deliver({ type: "Text", data: "not json" });
    connection.deliver({ type: "Close", data: null });
    connection.deliver("stream ended");
    expect(frames).toEqual([{ key: "hub_info", value: { owner: "ann", users: [] } }]);
    expect(connection.closed).toBe(0);
    expect(logs.some((l) => l.includes("connectWebSocket") && !l.includes("?"))).toBe(true);
    expect(logs.join("\n")).not.toContain("SECRET");
  });

  it.each([
    ["a failure report naming an error", true],
    ["a failed attempt", false],
  ])("after %s, tries again 3 s later with force, until closed", async (_, opened) => {
    vi.useFakeTimers();
    vi.spyOn(console, "log").mockImplementation(() => {});
    const first = fake_connection();
    const second = fake_connection();
    const connect = vi
      .fn()
      .mockImplementationOnce(async () => (opened ? first : Promise.reject(new Error("refused"))))
      .mockImplementation(async () => second);
    const socket = create_hub_socket({ hub_key: "K", on_frame: () => {}, connect, bearer: fixed_bearer(() => "t") });
    await socket.connect_hub_socket(false);
    if (opened) {
      first.deliver("IO error: connection reset");
      expect(first.closed).toBe(1);
      expect(socket.slot.current).toBe(null);
    }
    await vi.advanceTimersByTimeAsync(RECONNECT_MS - 1);
    expect(connect).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(connect).toHaveBeenCalledTimes(2);
    expect(socket.slot.current).toBe(second);
    second.deliver("IO error: again");
    socket.close();
    await vi.advanceTimersByTimeAsync(RECONNECT_MS * 2);
    expect(connect).toHaveBeenCalledTimes(2);
  });
});
