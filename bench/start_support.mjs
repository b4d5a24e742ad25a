// Start-up and idle memory of a WebKitGTK program started directly, as a user starts it (no
// WebDriver session, whose set-up runs inside the start being timed):
//  - startDirect: spawns a program with its own data and runtime folders; the start is the moment
//    just before the spawn;
//  - pageTimes: the page's first contentful paint and DOMContentLoaded, read afterwards through
//    WebKit's own remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER), which the program does not know
//    of, so the shipped program needs no hook;
//  - serveWebBuild: the web build over loopback http with a small reporting script put in front of
//    the page, for browsers that run no bridge of ours (MiniBrowser): the page posts its own times;
//  - processTree / treeMemory: a process and everything below it, and its PSS per process kind.
import { execSync, spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { extname, join, normalize } from "node:path";
import { appEnvironment, endWithFile, freePort, freshDir, repoRoot } from "../tests/e2e/lib/app.mjs";

const WebSocket = createRequire(join(repoRoot, "tests", "e2e", "package.json"))("ws");

export const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(check, { timeout = 30000, interval = 100, what }) {
  const end = Date.now() + timeout;
  let lastError;
  while (Date.now() < end) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
}

const ticks = Number(execSync("getconf CLK_TCK").toString().trim());
const bootTime = Number(/btime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))[1]);

// startedAt: when the process was made, wall-clock ms at the kernel's clock-tick resolution.
function processes() {
  const list = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      list.push({ pid: Number(name), comm: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")),
        ppid: Number(fields[1]), startedAt: (bootTime + Number(fields[19]) / ticks) * 1000 });
    } catch {}
  }
  return list;
}

// The process `pid` with every process below it (web processes may run under bubblewrap, so they
// are found by descent, not by parent). Found by id: other runs of the same program on a shared
// machine must not be measured instead.
export function processTree(pid) {
  const all = processes();
  const root = all.find((p) => p.pid === pid);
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

// PSS in MiB: the whole tree and its UI (the root), web and network processes. With `own`, only
// the anonymous and shared memory (Pss_Anon + Pss_Shmem), the tree's own memory, which does not
// move with other programs' use of the same libraries' files.
export function treeMemory(tree, { own = false } = {}) {
  const parts = { total: 0, ui: 0, web: 0, network: 0 };
  const kib = (rollup, field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
  tree.forEach((p, index) => {
    try {
      const rollup = readFileSync(`/proc/${p.pid}/smaps_rollup`, "utf8");
      const pss = (own ? kib(rollup, "Pss_Anon") + kib(rollup, "Pss_Shmem") : kib(rollup, "Pss")) / 1024;
      parts.total += pss;
      if (index === 0) parts.ui += pss;
      else if (/WebProces/i.test(p.comm)) parts.web += pss;
      else if (/NetworkPr/i.test(p.comm)) parts.network += pss;
    } catch {}
  });
  return parts;
}

/**
 * Starts `program` with fresh data and runtime folders (or the given ones) and, with `inspect`,
 * WebKit's remote inspector on a free loopback port. Gives { pid, startedAt, inspectorPort,
 * output(), stop() }; startedAt is the wall-clock time in ms just before the spawn.
 */
export async function startDirect({ program, args = [], env = {}, inspect = false } = {}) {
  const inspectorPort = inspect ? await freePort() : null;
  const environment = appEnvironment({
    dataHome: freshDir("velmora-data-"),
    runtimeDir: freshDir("velmora-run-"),
    env: { ...env, ...(inspect ? { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPort}` } : {}) },
  });
  let output = "";
  const startedAt = Date.now();
  const child = endWithFile(spawn(program, args, { env: environment, stdio: ["ignore", "pipe", "pipe"] }));
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  return {
    pid: child.pid,
    startedAt,
    inspectorPort,
    output: () => output,
    exited: () => child.exitCode !== null || child.signalCode !== null,
    async stop() {
      const tree = processTree(child.pid);
      for (const p of tree) {
        try {
          process.kill(p.pid, "SIGTERM");
        } catch {}
      }
      await Promise.race([exited, sleep(5000)]);
      for (const p of tree) {
        try {
          process.kill(p.pid, "SIGKILL");
        } catch {}
      }
    },
  };
}

const TIMES_EXPRESSION = `JSON.stringify((() => {
  const n = performance.getEntriesByType("navigation")[0];
  const p = performance.getEntriesByName("first-contentful-paint")[0];
  return { url: location.href, ready: document.readyState,
    paint: p ? performance.timeOrigin + p.startTime : null,
    dcl: n ? performance.timeOrigin + n.domContentLoadedEventStart : null,
    load: n && n.loadEventEnd ? performance.timeOrigin + n.loadEventEnd : null };
})())`;

// The socket path of the page target whose address starts with `urlPrefix`, from the inspector's
// target list (served by the UI process; asking it does not touch the page).
async function inspectorTarget(port, urlPrefix) {
  const list = await (await fetch(`http://127.0.0.1:${port}/`)).text();
  const target = [...list.matchAll(/targeturl">([^<]*)<.*?(\/socket\/\d+\/\d+\/WebPage)/g)]
    .find((m) => m[1].startsWith(urlPrefix));
  return target ? target[2] : null;
}

// One evaluation in a page target, through the remote inspector's web socket (a page target is
// reached through the Target domain).
async function inspectorEvaluate(port, socketPath, expression) {
  const socket = new WebSocket(`ws://127.0.0.1:${port}${socketPath}`);
  try {
    return await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("no answer from the inspector")), 10000);
      socket.on("error", reject);
      socket.on("message", (data) => {
        const message = JSON.parse(data.toString());
        if (message.method === "Target.targetCreated") {
          const inner = { id: 1, method: "Runtime.evaluate", params: { expression, returnByValue: true } };
          socket.send(JSON.stringify({ id: 1, method: "Target.sendMessageToTarget",
            params: { targetId: message.params.targetInfo.targetId, message: JSON.stringify(inner) } }));
        } else if (message.method === "Target.dispatchMessageFromTarget") {
          const reply = JSON.parse(message.params.message);
          if (reply.id !== 1) return;
          clearTimeout(timer);
          if (reply.error || reply.result.wasThrown) reject(new Error(JSON.stringify(reply)));
          else resolve(reply.result.result.value);
        }
      });
    });
  } finally {
    socket.close();
  }
}

/**
 * The page's times, once it has loaded and painted: { paint, dcl, load } in ms after the start
 * (paint NaN when the page painted nothing contentful). Reads them through the inspector of a
 * program started with `inspect`. Attaching to the page costs the web process work, so the page
 * is left alone until `quiet` ms after it appeared in the target list: what is timed has happened
 * by then and is read from the page's own timeline afterwards.
 */
export async function pageTimes(started, urlPrefix, { timeout = 30000, quiet = 4000 } = {}) {
  const alive = () => {
    if (started.exited()) throw new Error(`the program ended: ${started.output()}`);
    return true;
  };
  const socketPath = await until(() => alive() && inspectorTarget(started.inspectorPort, urlPrefix),
    { timeout, what: `the page at ${urlPrefix}` });
  await sleep(quiet);
  const times = await until(async () => {
    alive();
    const times = JSON.parse(await inspectorEvaluate(started.inspectorPort, socketPath, TIMES_EXPRESSION));
    return times.ready === "complete" && times.load !== null && times.paint !== null ? times : null;
  }, { timeout, interval: 1000, what: `the times of the page at ${urlPrefix}` });
  return relative(times, started.startedAt);
}

const relative = (times, startedAt) => ({
  paint: times.paint === null ? NaN : times.paint - startedAt,
  dcl: times.dcl - startedAt,
  load: times.load - startedAt,
});

// Posts the page's own times to the serving benchmark once it has loaded and painted. Put in
// front of everything else in the page's head; it only observes.
const REPORTER = `<script>
(() => {
  const times = { paint: null, dcl: null, load: null };
  const send = () => {
    if (times.load === null || times.paint === null) return;
    fetch("/__times", { method: "POST", body: JSON.stringify(times) });
  };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.name === "first-contentful-paint") times.paint = performance.timeOrigin + entry.startTime;
    }
    send();
  }).observe({ type: "paint", buffered: true });
  addEventListener("load", () => setTimeout(() => {
    const n = performance.getEntriesByType("navigation")[0];
    times.dcl = performance.timeOrigin + n.domContentLoadedEventStart;
    times.load = performance.timeOrigin + n.loadEventEnd;
    send();
  }));
})();
</script>`;

// Without our shell the page has no bridge, and a page that fails in its first render paints
// something else than the sign-in form. This stand-in answers every command with a failure, as a
// shell whose commands all fail would; the page handles those and shows its form.
const STAND_IN_BRIDGE = `<script>
(() => {
  let next = 1;
  window.ipc_bridge = {
    invoke: () => Promise.reject("not available in this browser"),
    transformCallback: () => next++,
    unregisterCallback: () => {},
    metadata: { currentWindow: { label: "main" }, currentWebview: { label: "main", windowLabel: "main" } },
  };
})();
</script>`;

/**
 * Serves build/web-dist on loopback http, the entry page with the reporting script, plus
 * "/plain.html" (one line of text, the floor of a page's first paint). Gives { url(path),
 * times(startedAt), close() }; times takes the oldest report not taken yet, or waits for one.
 */
export function serveWebBuild() {
  const dist = join(repoRoot, "build", "web-dist");
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" };
  const reports = [];
  const waiting = [];
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^\/+/, "");
    if (path === "__times") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        response.writeHead(204).end();
        reports.push(JSON.parse(body));
        waiting.shift()?.();
      });
      return;
    }
    if (path === "plain.html") {
      response.writeHead(200, { "Content-Type": "text/html", "Cache-Control": "no-store" });
      response.end(`<!doctype html><html><head><meta charset="UTF-8">${REPORTER}</head><body><p>Velmora</p></body></html>`);
      return;
    }
    const file = join(dist, path || "index.html");
    if (!file.startsWith(dist) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    let body = readFileSync(file);
    if (file.endsWith(".html")) body = body.toString().replace("<head>", `<head>${REPORTER}${STAND_IN_BRIDGE}`);
    // Every start loads the page afresh, as our program reads it from its own table each time.
    response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream",
      "Cache-Control": "no-store" });
    response.end(body);
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({
        url: (path) => `http://127.0.0.1:${server.address().port}/${path}`,
        async times(startedAt, { timeout = 30000 } = {}) {
          let timer;
          if (!reports.length) {
            const reported = new Promise((resolveReport) => waiting.push(resolveReport));
            const late = new Promise((_, reject) => {
              timer = setTimeout(() => reject(new Error("the page reported no times")), timeout);
            });
            await Promise.race([reported, late]).finally(() => clearTimeout(timer));
          }
          return relative(reports.shift(), startedAt);
        },
        close: () => server.close(),
      }),
    ),
  );
}
