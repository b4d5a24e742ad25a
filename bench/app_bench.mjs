// Benchmarks of the real program under Xvfb, each beside a reference from the same run:
//  - process start to the first contentful paint of the sign-in page (and to DOMContentLoaded),
//    against WebKitGTK's MiniBrowser showing the same web build over loopback http;
//  - proportional memory (PSS) of the program's process tree 5 s after the page settles, per
//    process (UI, web, network), on the sign-in page and, signed in, on the home page, against
//    MiniBrowser on the sign-in page (without our bridge it cannot sign in), with the spread;
//  - the round trip of a trivial invoke (plugin:app|version, 1,000-call batches, median batch),
//    against a bare script-message round trip of the same WebKitGTK (webkit_reference).
// Prints figures; asserts nothing.
//   node bench/app_bench.mjs [runs]
import { createServer } from "node:http";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { execSync } from "node:child_process";
import { extname, join, normalize } from "node:path";
import { repoRoot, startApp } from "../tests/e2e/lib/app.mjs";
import { signIn, settled } from "../tests/e2e/catalogue_support.mjs";
import { control } from "../tests/e2e/lib/emulator.mjs";
import { report } from "./report.mjs";
import { webkitReference } from "./webkit_reference_support.mjs";

const runs = Number(process.argv[2] || 5);
const ticks = Number(execSync("getconf CLK_TCK").toString().trim());
const bootTime = Number(/btime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))[1]);
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const SETTLE_MS = 5000;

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

// The program the driver started for `app` with every process below it (the web processes run
// under bubblewrap, so they are found by descent, not by parent). Found by its id, not its name:
// other runs of the same program on a shared machine must not be measured instead.
function programTree(app) {
  const all = processes();
  const root = all.find((p) => p.pid === app.pids[0]);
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

// PSS in MiB: the whole tree and its UI, web and network processes.
function memory(tree) {
  const parts = { total: 0, ui: 0, web: 0, network: 0 };
  tree.forEach((p, index) => {
    try {
      const rollup = readFileSync(`/proc/${p.pid}/smaps_rollup`, "utf8");
      const pss = Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) / 1024;
      parts.total += pss;
      if (index === 0) parts.ui += pss;
      else if (/WebProces/i.test(p.comm)) parts.web += pss;
      else if (/NetworkPr/i.test(p.comm)) parts.network += pss;
    } catch {}
  });
  return parts;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// From the process's start to the page's first contentful paint and DOMContentLoaded, in ms.
// Without our bridge the page may paint nothing in MiniBrowser: then only its load is waited for.
async function startTimes(app) {
  const root = programTree(app)[0];
  const startedAt = (bootTime + root.start / ticks) * 1000;
  await app.waitFor(() => app.evaluate(`return document.readyState === "complete"`), { timeout: 30000, what: "the page" });
  await app.waitFor(() => app.evaluate(`return performance.getEntriesByName("first-contentful-paint").length > 0`),
    { timeout: 10000, what: "the first contentful paint" }).catch(() => {});
  const marks = await app.evaluate(`const n = performance.getEntriesByType("navigation")[0];
    const p = performance.getEntriesByName("first-contentful-paint")[0];
    return { paint: p ? performance.timeOrigin + p.startTime : null, dcl: performance.timeOrigin + n.domContentLoadedEventStart };`);
  return { paint: marks.paint === null ? NaN : marks.paint - startedAt, dcl: marks.dcl - startedAt };
}

// The same web build over loopback http, for MiniBrowser.
function serveWebBuild() {
  const dist = join(repoRoot, "build", "web-dist");
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" };
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^\/+/, "");
    const file = join(dist, path || "index.html");
    if (!file.startsWith(dist) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const ours = { paint: [], dcl: [], memory: [], homeMemory: [] };
let roundTrip;
for (let run = 0; run < runs; ++run) {
  await control("/reset", { method: "POST" });
  const app = await startApp();
  try {
    const times = await startTimes(app);
    ours.paint.push(times.paint);
    ours.dcl.push(times.dcl);
    await pause(SETTLE_MS);
    ours.memory.push(memory(programTree(app)));
    if (run === 0) {
      roundTrip = await app.evaluateAsync(`const done = arguments[0];
        (async () => {
          // The page's clock is coarse (1 ms), so calls are timed in batches of 1,000.
          const perCall = [];
          for (let batch = 0; batch < 10; ++batch) {
            const t = performance.now();
            for (let i = 0; i < 1000; ++i) await window.ipc_bridge.invoke("plugin:app|version");
            perCall.push((performance.now() - t) / 1000);
          }
          perCall.sort((a, b) => a - b);
          done({ median: perCall[5] });
        })();`);
    }
    await signIn(app);
    await settled(app);
    await pause(SETTLE_MS);
    ours.homeMemory.push(memory(programTree(app)));
  } finally {
    await app.stop();
  }
}

const theirs = { paint: [], memory: [] };
if (existsSync(MINIBROWSER)) {
  const server = await serveWebBuild();
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  for (let run = 0; run < runs; ++run) {
    let app;
    try {
      app = await startApp({ program: MINIBROWSER, args: [url], waitForPage: false, browserName: "MiniBrowser" });
      const times = await startTimes(app);
      if (Number.isFinite(times.paint)) theirs.paint.push(times.paint);
      await pause(SETTLE_MS);
      theirs.memory.push(memory(programTree(app)));
    } catch (error) {
      console.log(`MiniBrowser run ${run}: ${error.message}`);
    } finally {
      await app?.stop();
    }
  }
  server.close();
} else {
  console.log(`no MiniBrowser at ${MINIBROWSER}: its references are missing`);
}

const floors = await webkitReference();
const mem = (list, part) => (list.length ? median(list.map((m) => m[part])) : NaN);
console.log(`start to DOMContentLoaded: median ${median(ours.dcl).toFixed(0)} ms over ${runs} runs (clock-tick resolution ${1000 / ticks} ms)`);
report("start → first contentful paint, sign-in page", median(ours.paint), "ms",
  "MiniBrowser, same page over loopback http", theirs.paint.length ? median(theirs.paint) : NaN);
// A busy machine moves these by several MiB: the spread shows how far.
const spread = (list, part) => {
  const values = list.map((m) => m[part]);
  return values.length ? `${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}` : "—";
};
for (const part of ["total", "ui", "web", "network"]) {
  console.log(`PSS ${part}, ${runs} runs: sign-in page ${spread(ours.memory, part)} MiB, home page ${spread(ours.homeMemory, part)} MiB, MiniBrowser ${spread(theirs.memory, part)} MiB`);
  report(`PSS idle on the sign-in page: ${part}`, mem(ours.memory, part), "MiB",
    `MiniBrowser, same page: ${part}`, mem(theirs.memory, part));
  report(`PSS idle signed in, home page: ${part}`, mem(ours.homeMemory, part), "MiB",
    `MiniBrowser, sign-in page: ${part}`, mem(theirs.memory, part));
}
report("invoke round trip (plugin:app|version)", roundTrip.median, "ms",
  "bare script-message round trip", floors.roundTripMs);
