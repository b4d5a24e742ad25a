// Benchmarks of the real program under Xvfb: cold start to the first DOMContentLoaded, resident
// memory of the program with its WebKit processes once the page settles, and the round trip of a
// trivial invoke. Prints figures; asserts nothing.
//   node bench/app_bench.mjs [runs]
import { readFileSync, readdirSync } from "node:fs";
import { execSync } from "node:child_process";
import { startApp } from "../tests/e2e/lib/app.mjs";

const runs = Number(process.argv[2] || 5);
const ticks = Number(execSync("getconf CLK_TCK").toString().trim());
const bootTime = Number(/btime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))[1]);

function processes() {
  const list = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      list.push({ pid: Number(name), comm: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")),
        ppid: Number(fields[1]), start: Number(fields[19]) });
    } catch {}
  }
  return list;
}

function programTree() {
  const all = processes();
  const root = all.filter((p) => p.comm === "velmora").sort((a, b) => b.start - a.start)[0];
  if (!root) return [];
  const tree = [root];
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of all) {
      if (!tree.includes(p) && tree.some((t) => t.pid === p.ppid)) {
        tree.push(p);
        grew = true;
      }
    }
  }
  return tree;
}

function memory(tree) {
  let rss = 0, pss = 0;
  for (const p of tree) {
    try {
      const rollup = readFileSync(`/proc/${p.pid}/smaps_rollup`, "utf8");
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
    } catch {}
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const starts = [], memories = [];
let roundTrip;
for (let run = 0; run < runs; ++run) {
  const app = await startApp();
  const tree = programTree();
  const startedAt = (bootTime + tree[0].start / ticks) * 1000;
  const dcl = await app.evaluate(`const n = performance.getEntriesByType("navigation")[0];
    return performance.timeOrigin + n.domContentLoadedEventStart;`);
  starts.push(dcl - startedAt);
  await new Promise((r) => setTimeout(r, 3000));
  memories.push(memory(programTree()));
  if (run === 0) {
    roundTrip = await app.evaluateAsync(`const done = arguments[0];
      (async () => {
        // The page's clock is coarse (1 ms), so calls are timed in batches of 100.
        const perCall = [];
        for (let batch = 0; batch < 100; ++batch) {
          const t = performance.now();
          for (let i = 0; i < 100; ++i) await window.ipc_bridge.invoke("plugin:app|version");
          perCall.push((performance.now() - t) / 100);
        }
        perCall.sort((a, b) => a - b);
        done({ median: perCall[50], p90: perCall[90], p99: perCall[99] });
      })();`);
  }
  await app.stop();
}
console.log(`cold start to DOMContentLoaded: median ${median(starts).toFixed(0)} ms over ${runs} runs (${starts.map((s) => s.toFixed(0)).join(", ")}; clock-tick resolution ${1000 / ticks} ms)`);
console.log(`resident memory after the page settles: median RSS ${median(memories.map((m) => m.rss)).toFixed(0)} MiB, PSS ${median(memories.map((m) => m.pss)).toFixed(0)} MiB (program + WebKit processes)`);
console.log(`invoke round trip (plugin:app|version, 10,000 calls in batches of 100): median per call ${(roundTrip.median * 1000).toFixed(0)} us, p90 ${(roundTrip.p90 * 1000).toFixed(0)} us, p99 ${(roundTrip.p99 * 1000).toFixed(0)} us`);
