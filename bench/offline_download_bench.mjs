// Download of a 20-segment episode by the download manager's run in the real program (playlist
// fetch, one download_file_from_url per segment, the frags.json record, the 3,000 ms pause), from
// a loopback video host. Prints the wall time, the part of it that is the fixed pauses, and the
// time the same bytes take over loopback from this process. Asserts nothing.
//   DISPLAY=:N VELMORA_BINARY=build-x/velmora node bench/offline_download_bench.mjs [segments] [MiB]
import { startApp } from "../tests/e2e/lib/app.mjs";
import { loopbackRate, median, offlineBundle, startEpisodeHost } from "./offline_bench_support.mjs";
import { report } from "./report.mjs";

const count = Number(process.argv[2] || 20);
const mib = Number(process.argv[3] || 1);
const PAUSE_MS = 3000;
const { host, files, names, segmentUrls } = await startEpisodeHost(count, mib);
const totalBytes = names.reduce((sum, name) => sum + files.get(name).length, 0);

const bundle = await offlineBundle();
const app = await startApp();
try {
  await app.evaluate(bundle);
  await app.driver.manage().setTimeouts({ script: 600000 });
  const run = await app.evaluateAsync(
    `const [src, done] = arguments;
     const { run_download_task } = window.offline_bench;
     const task = { title: "bench 1 эп. в bench (720p)", src, anime_id: 1, episode: 1, translation: "bench", quality: 720, fragsDone: 0, fragsAll: 999 };
     const marks = [];
     const context = {
       dispatch: (action) => { if (action.type === "videos/updateTaskStat") marks.push(performance.now()); },
       views: { tasksToCancel: () => [], currentPage: () => "my" },
       meter: { mib: 0 },
       started: new Map([[task.title, task]]),
       ended: new Map(),
       on_failed: () => {},
     };
     const t0 = performance.now();
     run_download_task(task, context).then((outcome) => done({ outcome, ms: performance.now() - t0, marks: marks.map((m) => m - t0) }),
       (e) => done({ error: String(e) }));`,
    `${host.base}/ep/index.m3u8`,
  );
  if (run.error) throw new Error(run.error);
  const rate = await loopbackRate(segmentUrls);
  const gaps = run.marks.map((m, i) => m - (i ? run.marks[i - 1] : 0));
  const pauses = count * PAUSE_MS;
  console.log(`episode: ${count} segments of ${mib} MiB (${(totalBytes / 1048576).toFixed(1)} MiB), run ${run.outcome}`);
  console.log(`wall time: ${(run.ms / 1000).toFixed(2)} s`);
  console.log(`  of which the fixed pauses: ${(pauses / 1000).toFixed(2)} s (${count} x ${PAUSE_MS} ms)`);
  console.log(`  without the pauses: ${((run.ms - pauses) / 1000).toFixed(2)} s`);
  console.log(`  playlist until the first segment stored: ${(run.marks[0] / 1000).toFixed(2)} s`);
  console.log(`  per segment without its pause: median ${(median(gaps.slice(1)) - PAUSE_MS).toFixed(0)} ms`);
  console.log(`loopback: the same bytes in ${(totalBytes / rate / 1000).toFixed(2)} s (${((rate * 1000) / 1048576).toFixed(0)} MiB/s, sequential GETs from node)`);
  report(`offline download of ${count} x ${mib} MiB, without its pauses`, (run.ms - pauses) / 1000, "s",
    "the same bytes, sequential GETs from node", totalBytes / rate / 1000);
} finally {
  await app.stop();
  await host.close();
}
