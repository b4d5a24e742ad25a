// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SESSION_USER_KEY } from "../storage/stored_keys.js";
import { owner_key } from "../storage/stored_keys.js";
import { install_fake_bridge, remove_fake_bridge } from "../test_support/fake_bridge.js";
import {
  cache_anime,
  cache_animes,
  cache_user,
  cache_users,
  get_cached_anime,
  get_cached_user,
} from "./catalogue_cache.js";
import { create_file_queues } from "../storage/file_queue.js";
import {
  add_recent_search,
  get_recent_searches,
  read_json_setting,
  remove_recent_search,
} from "./recent_searches.js";

const files = new Map();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The native file commands, each answering after a random delay so that overlapping cycles
// interleave the way concurrent replies do.
function install_files({ jitter = 0 } = {}) {
  const later = () => sleep(Math.floor(Math.random() * jitter));
  return install_fake_bridge({
    read_json: async ({ filename }) => {
      await later();
      if (!files.has(filename)) throw "Файл не найден";
      return files.get(filename);
    },
    write_json: async ({ filename, data }) => {
      await later();
      files.set(filename, data);
      return null;
    },
  });
}

const file = (name) => JSON.parse(files.get(name));
const ids = (name) => file(name).map((entry) => entry.id);
const anime = (id, extra = {}) => ({ id, titles: { russian: `A${id}` }, ...extra });

beforeEach(() => {
  files.clear();
  localStorage.clear();
  install_files();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  remove_fake_bridge();
});

describe("catalogue caches", () => {
  it("cache_animes puts new entries first in their order and never updates cached ones", async () => {
    files.set("animes.json", JSON.stringify([anime(1, { score: 5 }), anime(2)]));
    await cache_animes([anime(3), anime(1, { score: 9 }), anime(4)]);
    expect(ids("animes.json")).toEqual([3, 4, 1, 2]);
    expect(file("animes.json")[2].score).toBe(5);
  });

  it("cache_animes with every entry cached rewrites the file unchanged", async () => {
    const before = [anime(1), anime(2)];
    files.set("animes.json", JSON.stringify(before));
    const bridge = install_files();
    await cache_animes([anime(2), anime(1)]);
    expect(bridge.calls.map((c) => c.command)).toEqual(["read_json", "write_json"]);
    expect(file("animes.json")).toEqual(before);
  });

  it("cache_anime replaces every entry of its id and moves it to the end", async () => {
    files.set("animes.json", JSON.stringify([anime(1), anime(2), anime(1), anime(3)]));
    await cache_anime(anime(1, { score: 7 }));
    expect(ids("animes.json")).toEqual([2, 3, 1]);
    expect(file("animes.json")[2].score).toBe(7);
    const bridge = install_files();
    await cache_anime(undefined);
    expect(bridge.calls).toEqual([]);
  });

  it.each([
    ["missing", undefined],
    ["not JSON", "{broken"],
    ["not a list", '{"id": 1}'],
  ])("a %s file counts as empty", async (_, content) => {
    if (content !== undefined) files.set("animes.json", content);
    expect(await get_cached_anime(1)).toBeUndefined();
    await cache_animes([anime(5)]);
    expect(ids("animes.json")).toEqual([5]);
  });

  it("get_cached_anime matches type and value", async () => {
    files.set("animes.json", JSON.stringify([anime("7"), anime(7, { score: 1 })]));
    expect((await get_cached_anime(7)).score).toBe(1);
    expect(await get_cached_anime(8)).toBeUndefined();
  });

  it("four replies arriving together lose no entry", async () => {
    install_files({ jitter: 8 });
    await Promise.all([
      cache_animes([anime(1), anime(2)]),
      cache_animes([anime(3)]),
      cache_anime(anime(4)),
      cache_animes([anime(5), anime(1)]),
    ]);
    expect(ids("animes.json")).toEqual([5, 3, 1, 2, 4]);
  });

  it("a key with '-' is an id and never matches a user name", async () => {
    const users = [
      { id: "u-1", username: "neko-san" },
      { id: "u-2", username: "demo" },
    ];
    files.set("users.json", JSON.stringify(users));
    expect(await get_cached_user("neko-san")).toBeNull();
    expect(await get_cached_user("u-1")).toEqual(users[0]);
    expect(await get_cached_user("demo")).toEqual(users[1]);
    expect(await get_cached_user("nobody")).toBeNull();
  });

  it("users follow the same rules in their own file", async () => {
    install_files({ jitter: 5 });
    await Promise.all([
      cache_users([{ id: "a", username: "a" }]),
      cache_user({ id: "b", username: "b" }),
      cache_animes([anime(1)]),
    ]);
    expect(ids("users.json")).toEqual(["a", "b"]);
    expect(ids("animes.json")).toEqual([1]);
  });
});

describe("file queues", () => {
  it("a failing cycle does not stop the next one of the same file", async () => {
    const { run_exclusive, update_json_file } = create_file_queues();
    const failed = run_exclusive("x.json", async () => {
      throw new Error("boom");
    });
    const next = update_json_file("x.json", (current) => [...(current ?? []), 1], () => []);
    await expect(failed).rejects.toThrow("boom");
    await expect(next).resolves.toEqual([1]);
    expect(file("x.json")).toEqual([1]);
  });

  it("cycles of one file never overlap; undefined leaves the file alone", async () => {
    install_files({ jitter: 6 });
    const { update_json_file } = create_file_queues();
    let inside = 0;
    let most = 0;
    const add = (n) =>
      update_json_file(
        "counts.json",
        async (current) => {
          inside += 1;
          most = Math.max(most, inside);
          await sleep(3);
          inside -= 1;
          return [...current, n];
        },
        () => [],
      );
    await Promise.all([add(1), add(2), add(3), add(4)]);
    expect(most).toBe(1);
    expect(file("counts.json")).toEqual([1, 2, 3, 4]);
    const bridge = install_files();
    await expect(update_json_file("counts.json", () => undefined)).resolves.toEqual([1, 2, 3, 4]);
    expect(bridge.calls.map((c) => c.command)).toEqual(["read_json"]);
  });
});

describe("recent searches", () => {
  const stored = () => JSON.parse(localStorage.getItem("search_recent"));
  // The list is the signed-in user's: the session is confirmed for "u-1".
  beforeEach(() => localStorage.setItem(SESSION_USER_KEY, "u-1"));

  it("moves a repeated anime to the front and keeps five", () => {
    for (const id of [1, 2, 3, 4, 5]) add_recent_search(id, `T${id}`, `p${id}`);
    add_recent_search(3, "T3", "p3");
    expect(stored().map((e) => e.anime_id)).toEqual([3, 5, 4, 2, 1]);
    add_recent_search(6, "T6", "p6");
    expect(stored().map((e) => e.anime_id)).toEqual([6, 3, 5, 4, 2]);
    expect(stored()[0]).toEqual({ anime_id: 6, title: "T6", pic: "p6" });
  });

  it("removes an entry and mirrors the list into the cache file", async () => {
    add_recent_search(1, "a", "p");
    add_recent_search(2, "b", "p");
    remove_recent_search(1);
    expect(get_recent_searches().map((e) => e.anime_id)).toEqual([2]);
    await vi.waitFor(() => expect(file("local-storage.json")).toHaveProperty("search_recent"));
    expect(JSON.parse(file("local-storage.json").search_recent)).toEqual(get_recent_searches());
  });

  it("an absent or damaged entry reads as null and the list as empty", () => {
    expect(read_json_setting("search_recent")).toBeNull();
    localStorage.setItem(owner_key("search_recent"), "u-1");
    localStorage.setItem("search_recent", "[oops");
    expect(get_recent_searches()).toEqual([]);
    expect(console.error).toHaveBeenCalledTimes(2);
    add_recent_search(9, "x", "p");
    expect(stored()).toEqual([{ anime_id: 9, title: "x", pic: "p" }]);
  });
});
