import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { remove_fake_bridge } from "../test_support/fake_bridge.js";
import { add_downloaded_episode, load_downloaded_episodes, remove_downloaded_episode } from "../downloads/downloaded_episodes.js";
import { load_download_tasks, load_download_tasks_without, save_download_tasks } from "./download_tasks_file.js";
import { add_fragment_record, load_fragment_records, remove_fragment_records } from "../downloads/fragment_records.js";
import { install_fake_native } from "../test_support/fake_native.js";

let native;
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  native = install_fake_native();
});
afterEach(() => {
  remove_fake_bridge();
  vi.restoreAllMocks();
});

describe("frags.json", () => {
  it("keeps one record per server key, the later one last", async () => {
    await add_fragment_record("hls/1.ts", "/data/frags/a.ts", "T1");
    await add_fragment_record("hls/2.ts", "/data/frags/b.ts", "T1");
    const record = await add_fragment_record("hls/1.ts", "/data/frags/c.ts", "T2");
    expect(record).toEqual({ server: "hls/1.ts", local: "/data/frags/c.ts", epTitle: "T2" });
    expect(await load_fragment_records()).toEqual([
      { server: "hls/2.ts", local: "/data/frags/b.ts", epTitle: "T1" },
      record,
    ]);
  });

  it("removes by local path", async () => {
    native.write("frags.json", [
      { server: "a", local: "/x/1", epTitle: "T" },
      { server: "b", local: "/x/2", epTitle: "T" },
      { server: "c", local: "/x/3", epTitle: "U" },
    ]);
    await remove_fragment_records([{ local: "/x/1" }, { local: "/x/3" }]);
    expect(native.read("frags.json")).toEqual([{ server: "b", local: "/x/2", epTitle: "T" }]);
  });

  it.each([["missing", undefined], ["not JSON", "{"], ["not a list", '{"a":1}']])(
    "reads a %s file as empty and can add to it, a damaged one kept aside first",
    async (_, content) => {
      if (content !== undefined) native.cache.set("frags.json", content);
      expect(await load_fragment_records()).toEqual([]);
      await add_fragment_record("k", "/l", "T");
      expect(native.read("frags.json")).toEqual([{ server: "k", local: "/l", epTitle: "T" }]);
      const kept = [...native.cache.keys()].filter((name) => name.startsWith("frags.json.damaged-"));
      expect(kept.map((name) => native.cache.get(name))).toEqual(content === undefined ? [] : [content]);
    },
  );

  it("loses no record when two runs store segments at the same moment", async () => {
    // Reads and writes answer a few turns later: unserialised, both reads would see the empty file and
    // the second write would drop the first run's records.
    const writes = [];
    for (let i = 0; i < 10; ++i) {
      writes.push(add_fragment_record(`a/${i}.ts`, `/data/frags/a${i}.ts`, "A"));
      writes.push(add_fragment_record(`b/${i}.ts`, `/data/frags/b${i}.ts`, "B"));
    }
    await Promise.all(writes);
    const records = native.read("frags.json");
    expect(records).toHaveLength(20);
    expect(records.filter((r) => r.epTitle === "A").map((r) => r.server)).toEqual(
      Array.from({ length: 10 }, (_, i) => `a/${i}.ts`),
    );
  });
});

describe("downloaded_episodes.json", () => {
  it("appends without a duplicate test and removes every record of a title", async () => {
    const record = { anime_id: 5, episode: 1, translation: "AniDUB", quality: 720, title: "T" };
    await Promise.all([
      add_downloaded_episode(record),
      add_downloaded_episode(record),
      add_downloaded_episode({ ...record, title: "U" }),
    ]);
    expect(await load_downloaded_episodes()).toHaveLength(3);
    expect(await remove_downloaded_episode({ title: "T" })).toEqual([{ ...record, title: "U" }]);
    expect(native.read("downloaded_episodes.json")).toEqual([{ ...record, title: "U" }]);
  });
});

describe("download_tasks.json", () => {
  it("a reload asked for after a write sees that write", async () => {
    const saved = save_download_tasks([{ title: "T" }]);
    const loaded = load_download_tasks();
    await saved;
    expect(await loaded).toEqual([{ title: "T" }]);
  });

  it("a reload leaves out the tasks that ended and writes the file without them", async () => {
    native.write("download_tasks.json", [{ title: "T" }, { title: "U" }]);
    const ended = (title) => title === "T";
    native.fail_write("download_tasks.json", "No space left on device (os error 28)");
    expect(await load_download_tasks_without(ended)).toEqual([{ title: "U" }]);
    expect(native.read("download_tasks.json")).toEqual([{ title: "T" }, { title: "U" }]);
    native.heal();
    expect(await load_download_tasks_without(ended)).toEqual([{ title: "U" }]);
    expect(native.read("download_tasks.json")).toEqual([{ title: "U" }]);
  });
});
