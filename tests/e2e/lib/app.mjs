// Drives the real program through WebKitWebDriver: start it with a fresh per-user data folder,
// call the page bridge, read replies, take screenshots, start second instances.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, writeFileSync, chmodSync } from "node:fs";
import { createServer } from "node:net";
import { constants, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Builder } from "selenium-webdriver";
import { watchPageFaults } from "./page_faults.mjs";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const binary = process.env.VELMORA_BINARY || join(repoRoot, "build", "velmora");
export const artifactsDir = process.env.VELMORA_ARTIFACTS || join(repoRoot, "artifacts");

export function freshDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  chmodSync(dir, 0o700);
  return dir;
}

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every process this file started and has not seen end: drivers, the programs under them, plain
// runs. They are killed when the file's process ends for any reason — a test that timed out and
// never reached its clean-up included — so no driver or program outlives its test file.
const started = new Set();
function track(pid) {
  if (pid) started.add(pid);
  return pid;
}
/** A child process of a test's own that must not outlive the test file either. */
export function endWithFile(child) {
  track(child.pid);
  child.once("exit", () => started.delete(child.pid));
  return child;
}
function killStarted() {
  for (const pid of started) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
  started.clear();
}
process.on("exit", killStarted);
for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
  process.once(signal, () => {
    killStarted();
    process.exit(128 + constants.signals[signal]);
  });
}

// A WebDriver call gets no answer at all when the page or the program is stuck: such a call fails
// after `ms` instead of holding up its test until the file's limit.
function withinTime(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} got no answer in ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Keeps the page presenting frames while a screenshot waits for one (see `screenshot`).
const TICK_START = `if (!document.getElementById("e2e-screenshot-tick")) {
  const tick = document.createElement("div");
  tick.id = "e2e-screenshot-tick";
  tick.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
  tick.animate([{ opacity: 0.01 }, { opacity: 0.02 }], { duration: 100, iterations: Infinity });
  document.documentElement.appendChild(tick);
}`;
const TICK_END = `document.getElementById("e2e-screenshot-tick")?.remove();`;

async function waitFor(check, { timeout = 20000, interval = 100, what = "condition" } = {}) {
  const end = Date.now() + timeout;
  let lastError;
  while (Date.now() < end) {
    try {
      const value = await withinTime(Promise.resolve().then(check), Math.max(end - Date.now(), 1000), what);
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
}

/** The ids of the running processes whose parent is `pid`. */
export function childrenOf(pid) {
  const children = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid) children.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return children;
}

/** Every running process below `pid` (a web process sits under bubblewrap's, not the program). */
export function descendantsOf(pid) {
  const below = [];
  for (let level = childrenOf(pid); level.length; level = level.flatMap(childrenOf)) below.push(...level);
  return below;
}

/** The web processes of a started app: beneath it, WebKit's sandbox sits between. */
export function webProcesses(app) {
  return app.pids.flatMap(descendantsOf).filter((pid) => {
    try {
      // An ended process its parent has not reaped yet (state Z after the name) is no process.
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const state = stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3);
      return state !== "Z" && readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "WebKitWebProces";
    } catch {
      return false; // ended meanwhile
    }
  });
}

/** Whether a process of this id is running. */
export const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

async function startDriver(env) {
  const port = await freePort();
  // The program is the driver's child and shares its output streams.
  const child = spawn("WebKitWebDriver", [`--port=${port}`], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  endWithFile(child);
  let stderr = "";
  child.output = { stdout: "", stderr: "" };
  child.stdout.on("data", (chunk) => (child.output.stdout += chunk));
  child.stderr.on("data", (chunk) => {
    stderr += chunk;
    child.output.stderr += chunk;
  });
  await waitFor(
    async () => {
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${stderr}`);
      const reply = await fetch(`http://127.0.0.1:${port}/status`);
      return reply.ok;
    },
    { what: "WebKitWebDriver" },
  );
  return { child, port };
}

/** The per-user environment of one app run: its own data folder and runtime folder. */
export function appEnvironment({ dataHome, runtimeDir, env = {} } = {}) {
  return {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    XDG_RUNTIME_DIR: runtimeDir,
    ...env,
  };
}

/**
 * Starts the program under automation and waits until its page has the bridge.
 * Options: env (extra environment), args (extra command-line arguments), dataHome and
 * runtimeDir (reuse a previous run's folders to test what survives a restart), program (another
 * build of the program, e.g. a copy that an update may replace), browserName (the name the
 * program gives the driver; benchmarks start WebKitGTK's MiniBrowser as a reference),
 * allowPageErrors (patterns of page errors the test provokes on purpose; any other uncaught error
 * or unhandled rejection of the page fails the test during which it happened).
 */
export async function startApp({ env = {}, args = [], dataHome, runtimeDir, waitForPage = true, program = binary, browserName = "velmora", allowPageErrors = [] } = {}) {
  if (!process.env.DISPLAY) throw new Error("DISPLAY is not set: run the end-to-end tests under Xvfb");
  dataHome ??= freshDir("velmora-data-");
  runtimeDir ??= freshDir("velmora-run-");
  const environment = appEnvironment({ dataHome, runtimeDir, env });
  const driverProcess = await startDriver(environment);
  const capabilities = {
    browserName,
    "webkitgtk:browserOptions": { binary: program, args: ["--automation", ...args] },
  };
  let driver;
  try {
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${driverProcess.port}`)
      .withCapabilities(capabilities)
      .build();
  } catch (error) {
    driverProcess.child.kill("SIGKILL");
    throw error;
  }
  await driver.manage().setTimeouts({ script: 60000 });
  // The program is the driver's child; it is ended for sure when the run stops.
  const programPids = childrenOf(driverProcess.child.pid).map(track);
  const outputClosed = new Promise((resolveClosed) => driverProcess.child.once("close", resolveClosed));
  const allowedPageErrors = watchPageFaults({
    output: () => driverProcess.child.output,
    stopped: () => driverProcess.child.exitCode !== null || driverProcess.child.signalCode !== null,
    allowed: allowPageErrors,
  });

  const app = {
    driver,
    dataHome,
    runtimeDir,
    binary: program,
    environment,
    /** Adds patterns of page errors that the test provokes on purpose (see startApp). */
    allowPageErrors: (...patterns) => allowedPageErrors.push(...patterns),
    /** What the program (and the driver) wrote to standard output and error so far. */
    output: () => ({ ...driverProcess.child.output }),
    /** Resolves once the driver and the program have ended and all they wrote has been read. */
    outputClosed: () => withinTime(outputClosed, 15000, "the end of the program's output"),
    /** Runs a script in the page and gives its value. */
    evaluate: (script, ...args) => driver.executeScript(script, ...args),
    /** Runs an async script: the page calls `done(value)` (the last argument). */
    evaluateAsync: (script, ...args) => driver.executeAsyncScript(script, ...args),
    /** Calls the bridge from the page: {ok, value} or {ok: false, error}; bytes come as {bytes}. */
    invoke: (cmd, args = {}) =>
      driver.executeAsyncScript(
        `const [cmd, args, done] = arguments;
         window.ipc_bridge.invoke(cmd, args).then(
           (value) => done(value instanceof Uint8Array
             ? { ok: true, value: { bytes: Array.from(value) }, binary: true }
             : { ok: true, value: value === undefined ? null : value }),
           (error) => done({ ok: false, error: typeof error === "string" ? error : String(error) }));`,
        cmd,
        args,
      ),
    async screenshot(name) {
      mkdirSync(artifactsDir, { recursive: true });
      const file = join(artifactsDir, `${name}.png`);
      // WebKit answers a screenshot after the page's next presentation update. The web view draws
      // without the GL compositor, and that renderer may present nothing more for a page that
      // does not change (a paused video in a frame, some idle pages), so a 1 px, almost
      // transparent element animates while the picture is taken; a stuck one fails in 30 s.
      await withinTime(driver.executeScript(TICK_START), 10000, "the screenshot's tick").catch(() => {});
      try {
        writeFileSync(file, Buffer.from(await withinTime(driver.takeScreenshot(), 30000, "a screenshot"), "base64"));
      } finally {
        await withinTime(driver.executeScript(TICK_END), 10000, "the screenshot's tick").catch(() => {});
      }
      return file;
    },
    waitFor: (check, options) => waitFor(check, options),
    pids: programPids,
    /** Whether the program is still running. */
    running: () => programPids.some(alive),
    /** Ends the run; a second call does nothing more. */
    async stop() {
      try {
        await withinTime(driver.quit(), 10000, "ending the WebDriver session");
      } catch {
        // the program may already have ended (closed window, installed update)
      }
      await waitFor(() => !programPids.some(alive), { timeout: 5000, what: "the program to end" }).catch(() => {
        for (const pid of programPids.filter(alive)) process.kill(pid, "SIGKILL");
      });
      for (const pid of programPids) started.delete(pid);
      driverProcess.child.kill("SIGTERM");
      const ended = driverProcess.child.exitCode !== null || driverProcess.child.signalCode !== null;
      await new Promise((r) => (ended ? r() : driverProcess.child.on("exit", r)));
    },
  };
  if (waitForPage) {
    await waitFor(
      () => app.evaluate("return document.readyState === 'complete' && !!window.ipc_bridge"),
      // A first start on a busy machine also starts WebKit's helper processes from a cold cache.
      { what: "the page and its bridge", timeout: 45000 },
    );
  }
  return app;
}

/** Starts the program without automation (a second instance, or a plain run) and waits for it. */
export function runProgram({ args = [], dataHome, runtimeDir, env = {}, timeout = 20000 } = {}) {
  const environment = appEnvironment({ dataHome, runtimeDir, env });
  return new Promise((resolveRun) => {
    const child = spawn(binary, args, { env: environment, stdio: ["ignore", "pipe", "pipe"] });
    track(child.pid);
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (c) => (stdout += c));
    child.stderr.on("data", (c) => (stderr += c));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeout);
    child.on("exit", (code, signal) => {
      started.delete(child.pid);
      clearTimeout(timer);
      resolveRun({ code, signal, stdout, stderr });
    });
  });
}

/** A second start of the program beside a running app: same user folders. */
export function runSecondInstance(app, { args = [], env = {}, timeout } = {}) {
  return runProgram({ args, dataHome: app.dataHome, runtimeDir: app.runtimeDir, env, timeout });
}

/** Apps started for one test file, stopped together (between tests and at the end). */
export function appPool() {
  const running = [];
  return {
    async launch(options) {
      const app = await startApp(options);
      running.push(app);
      return app;
    },
    async stopAll() {
      while (running.length) await running.pop().stop();
    },
  };
}
