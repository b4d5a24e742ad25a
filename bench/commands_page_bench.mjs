// The native commands as the page sees them, in the real program under Xvfb:
//  - read_local_file of a 2 MiB segment into a Uint8Array, through the web process reader (the
//    page's path when the extension is there) and through the command (its reply waiting under a
//    token for a custom-scheme fetch), against the same bytes carried as a JSON array of numbers
//    through the same bridge (a cache file holding the array, read with read_json and parsed),
//    the page's own copy of 2 MiB, and a bare WebKitGTK page's custom-scheme fetch of 2 MiB
//    (webkit_reference), in MB/s of file bytes;
//  - 1,000 write_json + read_json pairs of a 50 KiB text, in calls per second.
// Prints figures; asserts nothing.
//   VELMORA_BINARY=build/velmora xvfb-run -a node bench/commands_page_bench.mjs [rounds]
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp } from "../tests/e2e/lib/app.mjs";
import { report } from "./report.mjs";
import { mbPerSecond, webkitReference } from "./webkit_reference_support.mjs";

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
       const reader = window.__velmora_read_local_file;
       let received = 0;
       let readerMs = null;
       let start = performance.now();
       if (typeof reader === "function") {
         for (let i = 0; i < rounds; i++) received += reader(path).length;
         readerMs = performance.now() - start;
       }
       start = performance.now();
       let last;
       for (let i = 0; i < rounds; i++) {
         last = new Uint8Array(await invoke("read_local_file", { path }));
         received += last.length;
       }
       const bytesMs = performance.now() - start;
       start = performance.now();
       for (let i = 0; i < rounds; i++) last.slice();
       const copyMs = performance.now() - start;
       // What a fresh typed array of that size costs the page itself: its memory is new each
       // time (faulted in and zeroed), which bounds any reply that hands over a new array.
       start = performance.now();
       for (let i = 0; i < rounds; i++) new Uint8Array(last.length).set(last);
       const freshMs = performance.now() - start;
       let parsed = 0;
       start = performance.now();
       for (let i = 0; i < rounds; i++) {
         parsed += new Uint8Array(JSON.parse(await invoke("read_json", { filename: "bench-array.json" }))).length;
       }
       const jsonMs = performance.now() - start;
       return { readerMs, bytesMs, copyMs, freshMs, jsonMs, received, parsed };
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
  const expected = SIZE * rounds * (reads.readerMs === null ? 1 : 2);
  if (reads.received !== expected) {
    console.log(`  NOTE: the page received ${reads.received} of ${expected} bytes through the Uint8Array replies`);
  }
  const floors = await webkitReference();
  const bytes = SIZE * rounds;
  if (reads.readerMs === null) console.log("  NOTE: no web process reader in this build (extension missing)");
  else {
    report("read_local_file 2 MiB: web process reader", mbPerSecond(bytes, reads.readerMs), "MB/s",
      "bare WebKitGTK custom-scheme fetch", mbPerSecond(floors.bytes, floors.schemeFetchMs));
    report("read_local_file 2 MiB: web process reader", mbPerSecond(bytes, reads.readerMs), "MB/s",
      "our page's own copy of 2 MiB (slice)", mbPerSecond(bytes, reads.copyMs));
    report("read_local_file 2 MiB: web process reader", mbPerSecond(bytes, reads.readerMs), "MB/s",
      "our page's own fresh 2 MiB array, filled", mbPerSecond(bytes, reads.freshMs));
  }
  report("read_local_file 2 MiB: command (token + fetch)", mbPerSecond(bytes, reads.bytesMs), "MB/s",
    "JSON number array", mbPerSecond(bytes, reads.jsonMs));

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
  report("write_json + read_json 50 KiB", 2000 / (pairs.ms / 1000), "calls/s");
} finally {
  await app.stop();
}
