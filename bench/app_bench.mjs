// Benchmarks of the real program under Xvfb, each beside a reference from the same run:
//  - process start to the first contentful paint of the sign-in page (and to DOMContentLoaded),
//    with the program started directly as a user starts it (the times read afterwards through
//    WebKit's remote inspector), against WebKitGTK's MiniBrowser started the same way on the same
//    web build over loopback http (with the inspector on too, so both carry its cost; MiniBrowser
//    without it and on a one-line page are the floors); the start under WebDriver is printed too;
//  - proportional memory (PSS) of the program's process tree 5 s after the page settles, per
//    process (UI, web, network), on the sign-in page and, signed in, on the home page, against
//    MiniBrowser on the sign-in page (without our shell it cannot sign in) and on a blank page,
//    with the spread.
// The invoke round trip has its own benchmark, invoke_bench.mjs.
// Prints figures; asserts nothing.
//   node bench/app_bench.mjs [runs]
import { existsSync } from "node:fs";
import { binary, startApp } from "../tests/e2e/lib/app.mjs";
import { signIn, settled } from "../tests/e2e/catalogue_support.mjs";
import { control } from "../tests/e2e/lib/emulator.mjs";
import { median, report } from "./report.mjs";
import { MINIBROWSER, pageTimes, processTree, serveWebBuild, startDirect, treeMemory } from "./start_support.mjs";

const runs = Number(process.argv[2] || 5);
const SETTLE_MS = 5000;
// A loaded machine stretches a start well past the page's usual second or two.
const START_TIMEOUT_MS = 90000;
const OWN_PAGE = "velmora://";

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const memory = (app) => treeMemory(processTree(app.pids[0]));

// Under WebDriver: from the process's start (the driver's session set-up runs inside it) to the
// page's first contentful paint, in ms.
async function driverStartToPaint(app) {
  const [root] = processTree(app.pids[0]);
  await app.waitFor(() => app.evaluate(`return document.readyState === "complete"`), { timeout: 30000, what: "the page" });
  await app.waitFor(() => app.evaluate(`return performance.getEntriesByName("first-contentful-paint").length > 0`),
    { timeout: 10000, what: "the first contentful paint" }).catch(() => {});
  const paint = await app.evaluate(`const p = performance.getEntriesByName("first-contentful-paint")[0];
    return p ? performance.timeOrigin + p.startTime : null;`);
  return paint === null ? NaN : paint - root.startedAt;
}

// When the first web process was made, in ms after the program's (at the kernel's clock-tick
// resolution): what ran before the engine could start on the page.
function webProcessStart(pid) {
  const [root, ...below] = processTree(pid);
  const web = below.find((p) => /WebProces/i.test(p.comm));
  return web ? web.startedAt - root.startedAt : NaN;
}

// Started directly, timed through the inspector: { paint, dcl, webStart } in ms after the start,
// and PSS 5 s after the page has loaded.
async function directRun(program, args, urlPrefix) {
  const started = await startDirect({ program, args, inspect: true });
  try {
    const times = await pageTimes(started, urlPrefix, { timeout: START_TIMEOUT_MS });
    const webStart = webProcessStart(started.pid);
    await pause(Math.max(0, started.startedAt + times.load + SETTLE_MS - Date.now()));
    return { ...times, webStart, memory: treeMemory(processTree(started.pid)) };
  } finally {
    await started.stop();
  }
}

// MiniBrowser on the served page, which reports its own times: { paint, dcl } and PSS 5 s after
// the page has loaded; `settle` after the start instead for a page that cannot report
// (about:blank).
async function miniBrowserRun(server, url, { inspect = false, settle } = {}) {
  const started = await startDirect({ program: MINIBROWSER, args: [url], inspect });
  try {
    const times = settle ? { paint: NaN, dcl: NaN, load: settle - SETTLE_MS } : await server.times(started.startedAt, { timeout: START_TIMEOUT_MS });
    const webStart = webProcessStart(started.pid);
    await pause(Math.max(0, started.startedAt + times.load + SETTLE_MS - Date.now()));
    return { ...times, webStart, memory: treeMemory(processTree(started.pid)) };
  } finally {
    await started.stop();
  }
}

const ours = { paint: [], dcl: [], webStart: [], driverPaint: [], directMemory: [], memory: [], homeMemory: [] };
const theirs = { paint: [], dcl: [], webStart: [], plainPaint: [], inspectedPaint: [], memory: [], blankMemory: [] };
const haveMiniBrowser = existsSync(MINIBROWSER);
if (!haveMiniBrowser) console.log(`no MiniBrowser at ${MINIBROWSER}: its references are missing`);
const server = await serveWebBuild();
// Interleaved, so that a change of the machine's load moves both sides alike.
for (let run = 0; run < runs; ++run) {
  await control("/reset", { method: "POST" });
  const direct = await directRun(binary, [], OWN_PAGE);
  ours.paint.push(direct.paint);
  ours.dcl.push(direct.dcl);
  ours.webStart.push(direct.webStart);
  ours.directMemory.push(direct.memory);
  if (haveMiniBrowser) {
    try {
      const inspected = await miniBrowserRun(server, server.url("index.html"), { inspect: true });
      theirs.inspectedPaint.push(inspected.paint);
      const plain = await miniBrowserRun(server, server.url("index.html"));
      theirs.paint.push(plain.paint);
      theirs.dcl.push(plain.dcl);
      theirs.webStart.push(plain.webStart);
      theirs.memory.push(plain.memory);
      theirs.plainPaint.push((await miniBrowserRun(server, server.url("plain.html"))).paint);
      theirs.blankMemory.push((await miniBrowserRun(server, "about:blank", { settle: 8000 })).memory);
    } catch (error) {
      console.log(`MiniBrowser run ${run}: ${error.message}`);
    }
  }

  await control("/reset", { method: "POST" });
  const app = await startApp();
  try {
    ours.driverPaint.push(await driverStartToPaint(app));
    await pause(SETTLE_MS);
    ours.memory.push(memory(app));
    await signIn(app);
    await settled(app);
    await pause(SETTLE_MS);
    ours.homeMemory.push(memory(app));
  } finally {
    await app.stop();
  }
}
server.close();

const mid = (list) => (list.length ? median(list) : NaN);
const mem = (list, part) => mid(list.map((m) => m[part]));
// A busy machine moves these a lot: the spread shows how far.
const spread = (values, digits = 0) =>
  values.length ? `${Math.min(...values).toFixed(digits)}–${Math.max(...values).toFixed(digits)}` : "—";
console.log(`start → first contentful paint, ${runs} runs, ms: ours ${spread(ours.paint)} (under WebDriver ${spread(ours.driverPaint)}), ` +
  `MiniBrowser with the inspector ${spread(theirs.inspectedPaint)}, without ${spread(theirs.paint)}, one-line page ${spread(theirs.plainPaint)}`);
console.log(`start → DOMContentLoaded, medians: ours ${mid(ours.dcl).toFixed(0)} ms, MiniBrowser without the inspector ${mid(theirs.dcl).toFixed(0)} ms`);
console.log(`start → the web process made, medians: ours ${mid(ours.webStart).toFixed(0)} ms, MiniBrowser ${mid(theirs.webStart).toFixed(0)} ms`);
report("start → first contentful paint, sign-in page", mid(ours.paint), "ms",
  "MiniBrowser, same page, same way (inspector on)", mid(theirs.inspectedPaint));
report("start → first contentful paint, sign-in page", mid(ours.paint), "ms",
  "MiniBrowser, same page, inspector off", mid(theirs.paint));
report("start → first contentful paint, sign-in page", mid(ours.paint), "ms",
  "MiniBrowser, one-line page (floor)", mid(theirs.plainPaint));
report("start under WebDriver → first contentful paint", mid(ours.driverPaint), "ms",
  "started directly", mid(ours.paint));
for (const part of ["total", "ui", "web", "network"]) {
  const values = (list) => list.map((m) => m[part]);
  console.log(`PSS ${part}, ${runs} runs, MiB: sign-in page ${spread(values(ours.memory))} (started directly ${spread(values(ours.directMemory))}), ` +
    `home page ${spread(values(ours.homeMemory))}, MiniBrowser ${spread(values(theirs.memory))}, on a blank page ${spread(values(theirs.blankMemory))}`);
  report(`PSS idle on the sign-in page: ${part}`, mem(ours.memory, part), "MiB",
    `MiniBrowser, same page: ${part}`, mem(theirs.memory, part));
  report(`PSS idle signed in, home page: ${part}`, mem(ours.homeMemory, part), "MiB",
    `MiniBrowser, sign-in page: ${part}`, mem(theirs.memory, part));
  report(`PSS idle on the sign-in page: ${part}`, mem(ours.memory, part), "MiB",
    `MiniBrowser, blank page (floor): ${part}`, mem(theirs.blankMemory, part));
}
