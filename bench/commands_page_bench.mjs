// The native commands as the page sees them, in the real program under Xvfb:
//  - read_local_file of a 2 MiB segment into a Uint8Array, against the same bytes carried as a
//    JSON array of numbers through the same bridge (a cache file holding the array, read with
//    read_json and parsed), in MB/s of file bytes;
//  - 1,000 write_json + read_json pairs of a 50 KiB text, in calls per second.
// Prints figures; asserts nothing.
//   VELMORA_BINARY=build/velmora xvfb-run -a node bench/commands_page_bench.mjs [rounds]
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp } from "../tests/e2e/lib/app.mjs";

const rounds = Number(process.argv[2] || 20);
const SIZE = 2 * 1024 * 1024;
const segment = Buffer.alloc(SIZE).map((_, i) => (i * 131) & 0xff);

const app = await startApp();
try {
  // read_local_file reads inside the data folder only, where downloads put their files.
  const frags = join(app.dataHome, "net.velmora.papp", "frags");
  mkdirSync(frags, { recursive: true });
  const path = join(frags, "segment.ts");
  writeFileSync(path, segment);
  const cache = join(app.dataHome, "net.velmora.papp", "cache");
  mkdirSync(cache, { recursive: true });
  const arrayText = JSON.stringify(Array.from(segment));
  writeFileSync(join(cache, "bench-array.json"), arrayText);

  const reads = await app.evaluateAsync(
    `const [path, rounds, done] = arguments;
     (async () => {
       const invoke = window.ipc_bridge.invoke;
       let received = 0;
       let start = performance.now();
       for (let i = 0; i < rounds; i++) received += new Uint8Array(await invoke("read_local_file", { path })).length;
       const bytesMs = performance.now() - start;
       let parsed = 0;
       start = performance.now();
       for (let i = 0; i < rounds; i++) {
         parsed += new Uint8Array(JSON.parse(await invoke("read_json", { filename: "bench-array.json" }))).length;
       }
       const jsonMs = performance.now() - start;
       return { bytesMs, jsonMs, received, parsed };
     })().then(done, (error) => done({ error: String(error) }));`,
    path,
    rounds,
  );
  if (reads.error) throw new Error(reads.error);
  const rate = (ms, bytes) => (bytes / 1e6 / (ms / 1000)).toFixed(1);
  console.log(`read_local_file of a 2 MiB file from the page, ${rounds} rounds`);
  console.log(`  Uint8Array reply:      ${rate(reads.bytesMs, SIZE * rounds).padStart(8)} MB/s  (${(reads.bytesMs / rounds).toFixed(1)} ms per call)`);
  console.log(`  JSON number array:     ${rate(reads.jsonMs, SIZE * rounds).padStart(8)} MB/s  (${(reads.jsonMs / rounds).toFixed(1)} ms per call, ${(arrayText.length / SIZE).toFixed(2)} characters per byte)`);
  console.log(`  ratio:                 ${(reads.jsonMs / reads.bytesMs).toFixed(1).padStart(8)} x`);
  if (reads.received !== SIZE * rounds) {
    console.log(`  NOTE: the page received ${reads.received} of ${SIZE * rounds} bytes through the Uint8Array replies`);
  }

  await app.driver.manage().setTimeouts({ script: 600000 });
  const pairs = await app.evaluateAsync(
    `const [done] = arguments;
     (async () => {
       const invoke = window.ipc_bridge.invoke;
       let text = "[";
       while (text.length < 50 * 1024) text += '{"id":12345,"title":"Название серии"},';
       text = text.slice(0, -1) + "]";
       let failures = 0;
       const start = performance.now();
       for (let i = 0; i < 1000; i++) {
         await invoke("write_json", { filename: "bench-pairs.json", data: text });
         if ((await invoke("read_json", { filename: "bench-pairs.json" })) !== text) failures++;
       }
       return { ms: performance.now() - start, failures };
     })().then(done, (error) => done({ error: String(error) }));`,
  );
  if (pairs.error) throw new Error(pairs.error);
  console.log("write_json + read_json of a 50 KiB text from the page, 1000 pairs");
  console.log(`  ${(2000 / (pairs.ms / 1000)).toFixed(0).padStart(8)} calls/s  (${(pairs.ms / 1000).toFixed(2)} ms per pair, ${pairs.failures} mismatches)`);
} finally {
  await app.stop();
}
