// What a desktop does to a program across a night or a week: it sleeps and wakes (logind's
// PrepareForSleep on the system bus), its wall clock jumps forward meanwhile, and its network
// changes. Here the system bus is a private one the test owns, logind is played on it, and the
// program's processes run under libfaketime reading a clock file the test moves.
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { endWithFile, binary } from "./app.mjs";

const LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// The distribution's Python, which has GObject introspection (a user's own may not).
const PYTHON = "/usr/bin/python3";

/** What is missing for these tests on this machine, or null. */
export function missingForDesktopTime() {
  if (!existsSync(LIBFAKETIME)) return "libfaketime (the faketime package)";
  const gi = spawnSync(PYTHON, ["-c", "from gi.repository import Gio"], { encoding: "utf8" });
  if (gi.status !== 0) return "Python's GObject introspection (python3-gi)";
  if (spawnSync("dbus-daemon", ["--version"]).status !== 0) return "dbus-daemon";
  return null;
}

// Reads lines from stdin: "sleep" or "wake" emits PrepareForSleep(true/false) as logind does and
// answers "ok" once the bus has taken it.
const LOGIND = `
import sys
from gi.repository import Gio, GLib
bus = Gio.DBusConnection.new_for_address_sync(sys.argv[1],
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
    GLib.Variant("(su)", ("org.freedesktop.login1", 4)), None, Gio.DBusCallFlags.NONE, 5000, None)
print("ready", flush=True)
for line in sys.stdin:
    bus.emit_signal(None, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        GLib.Variant("(b)", (line.strip() == "sleep",)))
    bus.flush_sync(None)
    print("ok", flush=True)
`;

// Lines of a child's standard output, one awaited at a time.
function lineReader(child) {
  let buffer = "";
  const waiting = [];
  const lines = [];
  child.stdout.on("data", (chunk) => {
    buffer += chunk;
    let end;
    while ((end = buffer.indexOf("\n")) >= 0) {
      const line = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      const next = waiting.shift();
      if (next) next(line);
      else lines.push(line);
    }
  });
  return (timeout = 10000) =>
    lines.length
      ? Promise.resolve(lines.shift())
      : new Promise((resolve, reject) => {
          const timer = setTimeout(() => reject(new Error(`no line from ${child.spawnfile} in ${timeout} ms`)), timeout);
          waiting.push((line) => {
            clearTimeout(timer);
            resolve(line);
          });
        });
}

/** A private bus standing in for the system bus, with logind on it. */
export async function startSystemBus() {
  const daemon = endWithFile(
    spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] }),
  );
  const address = (await lineReader(daemon)()).trim();
  const logind = endWithFile(spawn(PYTHON, ["-c", LOGIND, address], { stdio: ["pipe", "pipe", "inherit"] }));
  const nextLine = lineReader(logind);
  if ((await nextLine()) !== "ready") throw new Error("logind's stand-in did not start");
  const say = async (what) => {
    logind.stdin.write(`${what}\n`);
    if ((await nextLine()) !== "ok") throw new Error(`logind's stand-in did not send ${what}`);
  };
  return {
    address,
    /** The machine goes to sleep, then wakes: the signals logind sends around a suspend. */
    sleep: () => say("sleep"),
    wake: () => say("wake"),
    stop() {
      logind.stdin.end();
      logind.kill("SIGTERM");
      daemon.kill("SIGTERM");
    },
  };
}

/**
 * A wall clock for the program's processes: libfaketime reads its offset from a file in the
 * program's data folder, which WebKit binds into the sandboxed web process too. The monotonic
 * clock stays true, as it does across a real suspend.
 * Gives the program to start (a wrapper around the real one) and `forward(seconds)`.
 */
export function fakedClock(dataHome) {
  const folder = join(dataHome, "net.velmora.papp");
  mkdirSync(folder, { recursive: true });
  const file = join(folder, "faketime.rc");
  let offset = 0;
  const write = () => writeFileSync(file, `+${offset}\n`);
  write();
  const program = join(dataHome, "velmora-under-faketime");
  writeFileSync(
    program,
    `#!/bin/sh
export LD_PRELOAD="${LIBFAKETIME}" FAKETIME_TIMESTAMP_FILE="${file}" FAKETIME_DONT_FAKE_MONOTONIC=1 FAKETIME_CACHE_DURATION=1
exec "${binary}" "$@"
`,
  );
  chmodSync(program, 0o755);
  return {
    program,
    forward(seconds) {
      offset += seconds;
      write();
    },
  };
}
