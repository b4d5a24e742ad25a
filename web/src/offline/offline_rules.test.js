import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { download_title, download_title_prefix, task_percentage } from "../downloads/download_title.js";
import { partial_groups } from "./fragment_groups.js";
import { segment_urls } from "./playlist_lines.js";
import { server_key } from "../downloads/server_key.js";
import { sha256_hex } from "./sha256_hex.js";

describe("server_key", () => {
  it.each([
    ["https://127.0.0.1:27808/hls/5114/3/720/index.m3u8", "hls/5114/3/720/index.m3u8"],
    ["https://mirror.example:443/hls/5114/3/720/index.m3u8?token=abc&rnd=5", "hls/5114/3/720/index.m3u8"],
    ["https://host/seg_001.ts?a=/b/c/d", "seg_001.ts"],
    ["https://host/", ""],
    ["https://host", ""],
    ["https://host?x=1/2/3", ""],
    ["relative/seg.ts", ""],
  ])("%s -> %s", (url, key) => {
    expect(server_key(url)).toBe(key);
  });

  it("gives one key for the same path on two hosts", () => {
    expect(server_key("https://a.test/v/1.ts?t=1")).toBe(server_key("https://b.test:8443/v/1.ts?t=2"));
  });
});

describe("task titles", () => {
  const anime = { titles: { russian: "Стальной алхимик: Братство" } };
  const episode = { number: 3 };

  it("cuts the anime title to 16 code units", () => {
    expect(download_title(anime, episode, "AniDUB", 1080)).toBe("Стальной алхимик 3 эп. в AniDUB (1080p)");
    expect(download_title_prefix(anime, episode)).toBe("Стальной алхимик 3 эп.");
  });

  it("makes anime whose first 16 characters agree one task", () => {
    const other = { titles: { russian: "Стальной алхимик (2003)" } };
    expect(download_title(other, episode, "AniDUB", 720)).toBe(download_title(anime, episode, "AniDUB", 720));
  });

  it("counts surrogate pairs as two units", () => {
    const emoji = { titles: { russian: "🎬".repeat(10) } };
    expect(download_title_prefix(emoji, { number: 1 })).toBe(`${"🎬".repeat(8)} 1 эп.`);
  });

  it.each([
    [{ fragsDone: 0, fragsAll: 999 }, 0],
    [{ fragsDone: 1, fragsAll: 0 }, 0],
    [{}, 0],
    [{ fragsDone: 1, fragsAll: 8 }, 13],
    [{ fragsDone: 1, fragsAll: 3 }, 33],
    [{ fragsDone: 2, fragsAll: 3 }, 67],
    [{ fragsDone: 5, fragsAll: 5 }, 100],
  ])("percentage of %o is %d", (task, percent) => {
    expect(task_percentage(task)).toBe(percent);
  });
});

describe("playlist lines", () => {
  const lines = [
    "#EXTM3U",
    "#EXT-X-TARGETDURATION:4",
    "#EXTINF:4.0,",
    "https://v.test/seg_000.ts?sig=1",
    "#EXTINF:4.0,",
    "seg_001.ts",
    "#EXTINF:4.0,",
    "https://v.test/seg_002.ts",
    "#EXT-X-ENDLIST",
  ];

  it("gives the same absolute segment URLs for CRLF and LF line ends", () => {
    const expected = ["https://v.test/seg_000.ts?sig=1", "https://v.test/seg_002.ts"];
    expect(segment_urls(lines.join("\n"))).toEqual(expected);
    expect(segment_urls(lines.join("\r\n"))).toEqual(expected);
    expect(segment_urls(`${lines.join("\r\n")}\r\n`)).toEqual(expected);
  });

  it("finds nothing in a playlist of relative URIs", () => {
    expect(segment_urls("#EXTM3U\nseg_000.ts\nseg_001.ts\n")).toEqual([]);
  });
});

describe("sha256_hex", () => {
  it.each([
    ["", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
    ["abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"],
  ])("of %j", async (text, hex) => {
    expect(await sha256_hex(text)).toBe(hex);
  });

  it("digests the UTF-8 bytes of the whole URL, query included", async () => {
    const url = "https://v.test/Фрирен/seg_000.ts?token=ё";
    const expected = createHash("sha256").update(Buffer.from(url, "utf8")).digest("hex");
    expect(await sha256_hex(url)).toBe(expected);
    expect(await sha256_hex("https://v.test/Фрирен/seg_000.ts")).not.toBe(expected);
  });
});

describe("partly downloaded groups", () => {
  const record = (epTitle, n) => ({ server: `s${n}`, local: `/d/${n}`, epTitle });

  it("groups by title in order of first appearance, hiding completed and queued episodes", () => {
    const records = [record("B", 1), record("A", 2), record("B", 3), record("done", 4), record("queued", 5), record("", 6)];
    const groups = partial_groups(records, [{ title: "done" }], [{ title: "queued", done: true }]);
    expect(groups.map((g) => [g.title, g.records.map((r) => r.server)])).toEqual([
      ["B", ["s1", "s3"]],
      ["A", ["s2"]],
      ["", ["s6"]],
    ]);
  });
});
