// The main loop's longest stall while an episode downloads in the real program: the download
// manager's run (playlist, one download_file_from_url per segment, whose files the workers flush,
// and the frags.json and download_tasks.json rewrites at every stored segment) from a loopback
// video host. A preloaded probe (bench/main_loop_probe.cpp) ticks on the program's main loop and
// logs every gap between ticks above 20 ms; the reference is the longest gap of the same loop
// over an idle stretch just before. With VELMORA_BINARY_BEFORE (another build, e.g. main's) the
// same run is repeated with it; with VELMORA_BENCH_BUSY_DISK=1 another process keeps the disk
// busy (rewriting and flushing a large file) from the idle stretch on. Asserts nothing.
//   DISPLAY=:N VELMORA_BINARY=build/velmora [VELMORA_BINARY_BEFORE=…] node bench/main_loop_stall_bench.mjs [segments] [MiB]
import { existsSync, readFileSync, rmSync } from "node:fs";
import { spawn } from "node:child_process";
import { basename, join } from "node:path";
import { binary, freshDir, repoRoot, startApp } from "../tests/e2e/lib/app.mjs";
import { offlineBundle, startEpisodeHost } from "./offline_bench_support.mjs";
import { report } from "./report.mjs";

const count = Number(process.argv[2] || 8);
const mib = Number(process.argv[3] || 4);
const IDLE_MS = 4000;
const BUSY_DISK = process.env.VELMORA_BENCH_BUSY_DISK === "1";
const probe = join(repoRoot, "build", "bench", "main_loop_probe.so");
if (!existsSync(probe)) throw new Error(`${probe} is missing: build the target main_loop_probe`);

const { host } = await startEpisodeHost(count, mib);
const bundle = await offlineBundle();

const nowMs = () => Number(process.hrtime.bigint() / 1_000_000n);  // CLOCK_MONOTONIC, as the probe's
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The gaps logged inside [from, to] (a gap ends at its logged time): the longest (0 when none
// was long), how many, and their sum.
function gapsIn(log, from, to) {
  const gaps = readFileSync(log, "utf8").split("\n").filter(Boolean).map((line) => line.split(" ").map(Number))
    .filter(([at, gap]) => gap > 0 && at >= from && at <= to).map(([, gap]) => gap);
  return { longest: Math.max(0, ...gaps), count: gaps.length, total: gaps.reduce((a, b) => a + b, 0) };
}

// A disk busy with someone else's writes, as a slow disk would be: 256 MiB rewritten and flushed
// over and over on the file system of the data folder, while the run lasts.
function busyDisk(folder) {
  const child = spawn("sh", ["-c", 'while :; do dd if=/dev/zero of="$0/busy" bs=1M count=256 conv=fsync status=none; done', folder],
    { stdio: "ignore", detached: true });
  return () => {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // already gone
    }
    rmSync(join(folder, "busy"), { force: true });
  };
}

async function measure(program) {
  const log = join(freshDir("velmora-stall-"), "gaps.log");
  const dataHome = freshDir("velmora-data-");
  const app = await startApp({
    program,
    dataHome,
    env: { LD_PRELOAD: probe, VELMORA_STALL_PROGRAM: basename(program), VELMORA_STALL_LOG: log },
  });
  let stopDisk = () => {};
  try {
    await app.evaluate(bundle);
    await app.driver.manage().setTimeouts({ script: 600000 });
    await sleep(2000);  // the start-up's own work settles
    if (BUSY_DISK) stopDisk = busyDisk(dataHome);
    const idleFrom = nowMs();
    await sleep(IDLE_MS);
    const idleTo = nowMs();
    const run = await app.evaluateAsync(
      `const [src, done] = arguments;
       const { run_download_task } = window.offline_bench;
       const task = { title: "bench 1 эп. в bench (720p)", src, anime_id: 1, episode: 1, translation: "bench", quality: 720, fragsDone: 0, fragsAll: 999 };
       const context = {
         dispatch: () => {},
         views: { tasksToCancel: () => [], currentPage: () => "my" },
         meter: { mib: 0 },
         started: new Map([[task.title, task]]),
         ended: new Map(),
         on_failed: () => {},
       };
       run_download_task(task, context).then((outcome) => done({ outcome }), (e) => done({ error: String(e) }));`,
      `${host.base}/ep/index.m3u8`,
    );
    const runTo = nowMs();
    if (run.error) throw new Error(run.error);
    await sleep(200);  // a gap is logged when it ends
    if (!existsSync(log)) throw new Error(`the probe did not run in ${program}`);
    return { idle: gapsIn(log, idleFrom, idleTo), download: gapsIn(log, idleTo, runTo + 200), seconds: (runTo - idleTo) / 1000, outcome: run.outcome };
  } finally {
    stopDisk();
    await app.stop();
  }
}

try {
  const runs = [["", binary]];
  if (process.env.VELMORA_BINARY_BEFORE) runs.push([" (before)", process.env.VELMORA_BINARY_BEFORE]);
  for (const [label, program] of runs) {
    const { idle, download, seconds, outcome } = await measure(program);
    console.log(`${program}: ${count} segments of ${mib} MiB in ${seconds.toFixed(1)} s, run ${outcome}`);
    console.log(`  main-loop gaps over 20 ms while downloading: ${download.count}, ${download.total} ms in all, the longest ${download.longest} ms`);
    console.log(`  the same over ${IDLE_MS / 1000} s idle before: ${idle.count}, ${idle.total} ms in all, the longest ${idle.longest} ms`);
    report(`main loop's longest stall, episode download${BUSY_DISK ? ", busy disk" : ""}${label}`, download.longest, "ms",
      `the same loop idle for ${IDLE_MS / 1000} s`, idle.longest);
  }
} finally {
  await host.close();
}
