// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api_client } from "../api/api_client.js";
import { api_base_list } from "../config/hosts.js";
import { fake_adapter } from "../test_support/fake_http.js";
import { install_fake_bridge, json_file_handlers, remove_fake_bridge } from "../test_support/fake_bridge.js";
import {
  fetch_video_sources,
  load_cached_sources,
  report_error,
  save_cached_sources,
} from "./sources.js";

const [SITE, RESOURCE] = api_base_list;
const files = new Map();
let server;
let original_adapter;

const own = (quality, translation = "AniDUB") => ({
  quality,
  src: `https://video/${quality}/index.m3u8`,
  uploader: "anidub_team",
  translation,
});

// routes: path prefix → reply ({status, data}) or a function of the request.
function serve(routes) {
  server = fake_adapter((request) => {
    const path = request.url.slice(request.url.indexOf("/", 8) + 1);
    for (const [prefix, reply] of Object.entries(routes)) {
      if (path.startsWith(prefix)) return typeof reply === "function" ? reply(request) : reply;
    }
    if (path.startsWith("reports/catch/")) return { status: 201, data: {} };
    return { status: 404, data: { message: "Не найдено" } };
  });
  api_client.defaults.adapter = server;
}

const sent = (prefix) =>
  server.sent.filter((r) => r.url.slice(r.url.indexOf("/", 8) + 1).startsWith(prefix));
const query = (request) => new URL(request.url).searchParams;
const reports = () => sent("reports/catch/").map((r) => r.data);
const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  files.clear();
  localStorage.clear();
  original_adapter = api_client.defaults.adapter;
  install_fake_bridge({
    "plugin:app|version": () => "1.3.0",
    ...json_file_handlers(files),
  });
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  api_client.defaults.adapter = original_adapter;
  remove_fake_bridge();
  vi.restoreAllMocks();
});

describe("fetch_video_sources", () => {
  it("makes no outside lookup when the own list has 1080 and 360", async () => {
    serve({ "kodik/additional/": { status: 200, data: [own(1080), own(360)] } });
    const list = await fetch_video_sources(5114, 3, "AniDUB", "");
    expect(list.map((s) => s.quality)).toEqual([360, 1080]);
    expect(sent("videos/sources/")).toHaveLength(0);
    expect(list[1]).toMatchObject({
      src: "https://video/1080/index.m3u8",
      uploader: "anidub_team",
      srcName: "velmora",
      tags: ["Загрузил: anidub_team", "Высокое", "AniDUB"],
    });
  });

  it("576 alone: nothing for an ordinary title, only the named source for its own title", async () => {
    serve({
      "kodik/additional/": { status: 200, data: [own(576)] },
      "videos/sources/": (request) =>
        query(request).get("source") === "animix.local"
          ? { status: 200, data: [{ quality: "1080", src: "https://video/animix/1080.m3u8", srcName: "Animix" }] }
          : { status: 200, data: [] },
    });
    const ordinary = await fetch_video_sources(16498, 1, "SHIZA Project", "");
    expect(ordinary.map((s) => s.quality)).toEqual([576]);
    expect(ordinary[0].tags).toEqual(["Загрузил: anidub_team", "Хорошее", "AniDUB", "AI"]);
    expect(sent("videos/sources/")).toHaveLength(0);

    const named = await fetch_video_sources(16498, 1, "Animix.LOCAL", "");
    const lookups = sent("videos/sources/").map(query);
    expect(lookups.map((q) => q.get("source"))).toEqual(["animix.local"]);
    expect(lookups[0].get("translation")).toBe("Animix.LOCAL");
    expect(named.map((s) => s.quality)).toEqual([576, 1080]);
    expect(named[1]).toEqual({
      quality: 1080,
      src: "https://video/animix/1080.m3u8",
      srcName: "Animix",
      tags: ["Высокое", "Источник: Animix"],
    });
  });

  it("a failed own list is reported and the outside service still decides", async () => {
    serve({
      "kodik/additional/": { status: 404, data: {} },
      "videos/sources/": {
        status: 200,
        data: [
          { quality: "480", src: "https://video/kodik/480.mp4", srcName: "kodik" },
          { quality: "360", src: "https://video/kodik/360.m3u8", srcName: "kodik" },
        ],
      },
    });
    const list = await fetch_video_sources(7, 2, "Озвучка & Ко", "");
    expect(list.map((s) => [s.quality, s.tags])).toEqual([
      [360, ["Низкое", "Источник: kodik"]],
      [480, ["Среднее", "Источник: kodik"]],
    ]);
    const lookup = query(sent("videos/sources/")[0]);
    expect(lookup.get("source")).toBe("kodik");
    expect(lookup.get("ip")).toBe("0.0.0.0");
    expect(Number(lookup.get("rnd"))).toBeGreaterThanOrEqual(0);
    expect(Number(lookup.get("rnd"))).toBeLessThanOrEqual(999);
    await settle();
    expect(reports()).toEqual([
      {
        classification: "v3_get_sources;",
        error:
          "velmora; Request failed with status code 404; " +
          `${SITE}kodik/additional/7/2?translation=${encodeURIComponent("Озвучка & Ко")}`,
      },
    ]);
  });

  it("a reply that is not a list fails its step; the client address is passed on", async () => {
    serve({
      "kodik/additional/": { status: 200, data: [] },
      "videos/sources/": { status: 200, data: { error: "busy" } },
    });
    expect(await fetch_video_sources(1, 1, "AniDUB", "10.1.2.3")).toEqual([]);
    expect(query(sent("videos/sources/")[0]).get("ip")).toBe("10.1.2.3");
    await settle();
    expect(reports()).toEqual([
      { classification: "v3_get_sources;", error: "kodik; the source list is not a list" },
    ]);
  });

  it("each outside request carries its own rnd", async () => {
    const rnds = [];
    serve({
      "kodik/additional/": { status: 200, data: [] },
      "videos/sources/": (request) => {
        rnds.push(query(request).get("rnd"));
        return { status: 200, data: [] };
      },
    });
    const random = vi.spyOn(Math, "random").mockReturnValueOnce(0.1234).mockReturnValueOnce(0.9999);
    await fetch_video_sources(1, 1, "animix.local", "");
    expect(rnds).toEqual(["123", "999"]);
    random.mockRestore();
  });

  it.each([
    [null, RESOURCE, "true"],
    ["auto", RESOURCE, "true"],
    ["", SITE, "false"],
    [null, null, "false"],
    ["true", SITE, "true"],
    ["false", RESOURCE, "false"],
  ])("connection choice %s with working host %s sends alt=%s", async (choice, working, alt) => {
    if (choice !== null) localStorage.setItem("player_alt_conn", choice);
    if (working !== null) localStorage.setItem("working_host", working);
    serve({ "kodik/additional/": { status: 200, data: [own(720)] } });
    await fetch_video_sources(1, 1, "AniDUB", "");
    expect(query(sent("kodik/additional/")[0]).get("alt")).toBe(alt);
  });

  it("is rejected without a title", async () => {
    serve({});
    await expect(fetch_video_sources(1, 1, undefined, "")).rejects.toThrow();
    expect(server.sent).toHaveLength(0);
  });
});

describe("report_error", () => {
  it("joins a list and never fails outward", async () => {
    serve({ "reports/catch/": { status: 400, data: {} } });
    expect(report_error("c;", "single")).toBeUndefined();
    expect(report_error("c;", ["a", "b"])).toBeUndefined();
    await settle();
    const bodies = reports();
    expect(bodies[0]).toEqual({ classification: "c;", error: "single" });
    expect(bodies[1]).toEqual({ classification: "c;", error: "a; b" });
  });
});

describe("cached source lists", () => {
  const stored = () => JSON.parse(files.get("video_sources.json"));

  it("replaces only the entry of the same anime, episode and translation", async () => {
    files.set(
      "video_sources.json",
      JSON.stringify([
        { anime_id: 5, episode: 2, translation: "T", data: [{ quality: 360 }] },
        { anime_id: 5, episode: 3, translation: "T", data: [] },
        { anime_id: 6, episode: 2, translation: "T", data: [] },
      ]),
    );
    await save_cached_sources(5, 2, "T", [{ quality: 720 }]);
    expect(stored()).toEqual([
      { anime_id: 5, episode: 3, translation: "T", data: [] },
      { anime_id: 6, episode: 2, translation: "T", data: [] },
      { anime_id: 5, episode: 2, translation: "T", data: [{ quality: 720 }] },
    ]);
    expect(await load_cached_sources(5, 2, "T")).toEqual([{ quality: 720 }]);
    expect(await load_cached_sources("5", 2, "T")).toEqual([]);
    expect(await load_cached_sources(5, 2, "U")).toEqual([]);
  });

  it("an unreadable file counts as empty, for reading and for saving", async () => {
    expect(await load_cached_sources(1, 1, "T")).toEqual([]);
    files.set("video_sources.json", "{broken");
    expect(await load_cached_sources(1, 1, "T")).toEqual([]);
    await save_cached_sources(1, 1, "T", []);
    expect(stored()).toEqual([{ anime_id: 1, episode: 1, translation: "T", data: [] }]);
    files.set("video_sources.json", '{"not": "a list"}');
    expect(await load_cached_sources(1, 1, "T")).toEqual([]);
  });
});
