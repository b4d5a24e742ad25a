// @vitest-environment jsdom
import Hls from "hls.js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { remove_fake_bridge } from "../test_support/fake_bridge.js";
import { CachedFragmentLoader } from "./CachedFragmentLoader.js";
import { install_fake_native } from "../test_support/fake_native.js";

const PLAYLIST = "#EXTM3U\r\n#EXTINF:4,\r\nhttps://v.test/hls/1/1/720/seg_000.ts\r\n#EXT-X-ENDLIST\r\n";
const SEGMENT = new Uint8Array([0x47, 0x00, 0x7f, 0xff, 0x10]);

let native;
let network;

// One request as the library makes it: a loader (a fresh one unless given), its callbacks, the
// settled outcome.
function request(url, loader = new CachedFragmentLoader(Hls.DefaultConfig)) {
  const outcome = new Promise((resolve) => {
    const callbacks = {
      onSuccess: (response, stats, context, details) => resolve({ how: "success", response, stats, context, details }),
      onError: (error) => resolve({ how: "error", error }),
      onTimeout: () => resolve({ how: "timeout" }),
      onAbort: () => resolve({ how: "abort" }),
    };
    loader.load({ url, responseType: url.includes(".m3u8") ? "text" : "arraybuffer" }, { loadPolicy: {} }, callbacks);
  });
  return { loader, outcome };
}

const reads = () => native.bridge.calls.filter((c) => c.command === "read_local_file");

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  native = install_fake_native();
  native.disk.set("/data/frags/p.m3u8", new TextEncoder().encode(PLAYLIST));
  native.disk.set("/data/frags/s.ts", SEGMENT);
  native.disk.set("/data/frags/empty.ts", new Uint8Array(0));
  native.write("frags.json", [
    { server: "hls/1/1/720/index.m3u8", local: "/data/frags/p.m3u8", epTitle: "T" },
    { server: "hls/1/1/720/seg_000.ts", local: "/data/frags/s.ts", epTitle: "T" },
    { server: "hls/1/1/720/seg_001.ts", local: "/data/frags/gone.ts", epTitle: "T" },
    { server: "hls/1/1/720/seg_002.ts", local: "frags/relative.ts", epTitle: "T" },
    { server: "hls/1/1/720/seg_003.ts", local: "", epTitle: "T" },
    { server: "hls/1/1/720/seg_004.ts", local: "/data/frags/empty.ts", epTitle: "T" },
  ]);
  // The library's network loader, without a network: it answers "network" for any URL.
  network = vi.spyOn(Hls.DefaultConfig.loader.prototype, "loadInternal").mockImplementation(function () {
    this.callbacks.onSuccess({ url: this.context.url, data: "network" }, this.stats, this.context, null);
  });
});
afterEach(() => {
  remove_fake_bridge();
  vi.restoreAllMocks();
});

describe("CachedFragmentLoader", () => {
  it("serves a stored playlist as text, also for another host and query", async () => {
    const url = "https://mirror.test:8443/hls/1/1/720/index.m3u8?token=new";
    const before = performance.now();
    const { response, stats, context, details, how } = await request(url).outcome;
    expect(how).toBe("success");
    expect(response).toEqual({ url, data: PLAYLIST });
    expect(context.url).toBe(url);
    expect(details).toBeNull();
    const t = stats.loading.start;
    expect(t).toBeGreaterThanOrEqual(before);
    expect(stats).toMatchObject({
      aborted: false,
      loaded: PLAYLIST.length,
      total: PLAYLIST.length,
      retry: 0,
      chunkCount: 1,
      bwEstimate: 0,
      loading: { start: t, first: t, end: t },
      parsing: { start: t, end: t },
      buffering: { start: t, first: t, end: t },
    });
    expect(network).not.toHaveBeenCalled();
    expect(reads().map((c) => c.args)).toEqual([{ path: "/data/frags/p.m3u8" }]);
  });

  it("serves a stored segment as an ArrayBuffer of exactly its bytes", async () => {
    const { response, stats } = await request("https://v.test/hls/1/1/720/seg_000.ts").outcome;
    expect(response.data).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(response.data)]).toEqual([...SEGMENT]);
    expect(stats.loaded).toBe(5);
    expect(network).not.toHaveBeenCalled();
  });

  it("takes a reply given as a list of byte values", async () => {
    native.disk.set("/data/frags/s.ts", [0, 127, 255]);
    const { response } = await request("https://v.test/hls/1/1/720/seg_000.ts").outcome;
    expect([...new Uint8Array(response.data)]).toEqual([0, 127, 255]);
  });

  it("hands over as text a segment URL with .m3u8 in its query", async () => {
    const { response } = await request("https://v.test/hls/1/1/720/seg_000.ts?from=index.m3u8").outcome;
    expect(typeof response.data).toBe("string");
  });

  it.each([
    ["without a record, reading no file", "https://v.test/hls/9/9/720/seg_000.ts", 0],
    ["whose file was deleted", "https://v.test/hls/1/1/720/seg_001.ts", 1],
    ["whose path is relative", "https://v.test/hls/1/1/720/seg_002.ts", 0],
    ["whose path is empty", "https://v.test/hls/1/1/720/seg_003.ts", 0],
    ["whose file reads empty", "https://v.test/hls/1/1/720/seg_004.ts", 1],
  ])("loads from the network a request %s", async (_, url, file_reads) => {
    const { response } = await request(url).outcome;
    expect(response.data).toBe("network");
    expect(network).toHaveBeenCalledTimes(1);
    expect(reads()).toHaveLength(file_reads);
  });

  it("tries the disk again on the next request after a failed read", async () => {
    const url = "https://v.test/hls/1/1/720/seg_001.ts";
    expect((await request(url).outcome).response.data).toBe("network");
    native.disk.set("/data/frags/gone.ts", SEGMENT);
    expect((await request(url).outcome).response.data).toBeInstanceOf(ArrayBuffer);
  });

  it("loads everything from the network when frags.json cannot be read", async () => {
    native.cache.set("frags.json", "not json");
    const { response } = await request("https://v.test/hls/1/1/720/seg_000.ts").outcome;
    expect(response.data).toBe("network");
  });

  it("reads frags.json once per loader, at its first request; a new loader reads it afresh", async () => {
    const record_reads = () => native.bridge.calls.filter((c) => c.command === "read_json");
    const loader = new CachedFragmentLoader(Hls.DefaultConfig);
    expect(record_reads()).toHaveLength(0);
    expect((await request("https://v.test/hls/1/1/720/seg_000.ts", loader).outcome).how).toBe("success");
    const second = await request("https://v.test/hls/1/1/720/index.m3u8", loader).outcome;
    expect(second.response.data).toBe(PLAYLIST);
    expect(loader.cacheInfo).toHaveLength(6);
    expect(record_reads()).toHaveLength(1);
    expect(reads().map((c) => c.args.path)).toEqual(["/data/frags/s.ts", "/data/frags/p.m3u8"]);

    await request("https://v.test/hls/1/1/720/seg_000.ts").outcome;
    expect(record_reads()).toHaveLength(2);
  });

  it("answers nothing more once the library aborts the request during the read", async () => {
    const { loader, outcome } = request("https://v.test/hls/1/1/720/seg_000.ts");
    loader.abort();
    expect((await outcome).how).toBe("abort");
    const late = vi.fn();
    loader.callbacks.onSuccess = late;
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(late).not.toHaveBeenCalled();
    expect(network).not.toHaveBeenCalled();
  });
});
