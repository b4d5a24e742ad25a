// Offline playback: the player's loader serving a stored 2 MiB segment from disk, against the
// same loader fetching the same segment from a loopback video host. Time from the loader's
// load() to its onSuccess, each request with a new loader as the player library makes them.
// Prints figures; asserts nothing.
//   DISPLAY=:N VELMORA_BINARY=build-x/velmora node bench/offline_playback_bench.mjs [runs]
import { randomBytes } from "node:crypto";
import { startApp } from "../tests/e2e/lib/app.mjs";
import { median, offlineBundle, startVideoHost } from "./offline_bench_support.mjs";
import { report } from "./report.mjs";

const runs = Number(process.argv[2] || 30);
const segment = randomBytes(2 * 1024 * 1024);
const host = await startVideoHost(new Map([["stored/seg_000.ts", segment], ["network/seg_000.ts", segment]]));
const bundle = await offlineBundle();
const app = await startApp();
try {
  const dir = (await app.invoke("get_appdata_dir")).value;
  const stored = `${host.base}/stored/seg_000.ts`;
  const size = await app.invoke("download_file_from_url", { url: stored, relativePath: "frags", filename: "bench.ts" });
  if (!size.ok) throw new Error(`storing the segment failed: ${size.error}`);
  await app.evaluate(bundle);
  const figures = await app.evaluateAsync(
    `const [stored, network, local, runs, done] = arguments;
     const { Hls, CachedFragmentLoader, add_fragment_record } = window.offline_bench;
     const policy = Hls.DefaultConfig.fragLoadPolicy.default;
     const once = (url) => new Promise((resolve, reject) => {
       const loader = new CachedFragmentLoader(Hls.DefaultConfig);
       const t0 = performance.now();
       loader.load({ url, responseType: "arraybuffer" }, { loadPolicy: policy, timeout: 0, maxRetry: 0, retryDelay: 0, maxRetryDelay: 0 }, {
         onSuccess: (response) => resolve({ ms: performance.now() - t0, bytes: response.data.byteLength }),
         onError: (e) => reject(new Error("load error " + JSON.stringify(e))),
         onTimeout: () => reject(new Error("timeout")),
       });
     });
     (async () => {
       await add_fragment_record("stored/seg_000.ts", local, "bench");
       const read = await window.ipc_bridge.invoke("read_local_file", { path: local });
       const out = { readBytes: read.byteLength, disk: [], network: [], diskBytes: 0 };
       for (let i = 0; i < 3; ++i) { await once(stored); await once(network); }
       performance.clearResourceTimings();
       for (let i = 0; i < runs; ++i) {
         const d = await once(stored); out.disk.push(d.ms); out.diskBytes = d.bytes;
         out.network.push((await once(network)).ms);
       }
       out.diskRequests = performance.getEntriesByType("resource").filter((e) => e.name.includes("/stored/")).length;
       done(out);
     })().catch((e) => done({ error: String(e) }));`,
    stored,
    `${host.base}/network/seg_000.ts`,
    `${dir}/frags/bench.ts`,
    runs,
  );
  if (figures.error) throw new Error(figures.error);
  console.log(`segment: ${segment.length} bytes, ${runs} runs each`);
  console.log(`read_local_file reply: ${figures.readBytes} bytes`);
  if (figures.readBytes !== segment.length || figures.diskRequests > 0) {
    console.log(`stored path NOT served from disk (reply of ${figures.readBytes} bytes, ${figures.diskRequests} network requests): the figures below for "disk" are the network fall-back`);
  }
  console.log(`loader from disk:    median ${median(figures.disk).toFixed(1)} ms (min ${Math.min(...figures.disk).toFixed(1)}, max ${Math.max(...figures.disk).toFixed(1)})`);
  console.log(`loader from network: median ${median(figures.network).toFixed(1)} ms (min ${Math.min(...figures.network).toFixed(1)}, max ${Math.max(...figures.network).toFixed(1)})`);
  report("offline player's loader, a stored 2 MiB segment", median(figures.disk), "ms",
    "the same loader over loopback http", median(figures.network));
} finally {
  await app.stop();
  await host.close();
}
