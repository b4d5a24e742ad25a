// The installed program as a user's desktop meets it: `cmake --install` into a prefix that a test
// session's XDG folders point at, the validators on what it installed, the window's class, a
// "velm:" link opened with xdg-open as a browser does (into the running instance, then with none
// running), the per-user install script, and the .deb installed and removed again with dpkg.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { binary, endWithFile, freshDir, repoRoot, startApp } from "./lib/app.mjs";
import { control, ensureEmulator } from "./lib/emulator.mjs";

const ID = "net.velmora.papp";
const SCHEME = "x-scheme-handler/velm";
const buildDir = dirname(binary);
const installedFiles = [
  "bin/velmora",
  `share/applications/${ID}.desktop`,
  `share/metainfo/${ID}.metainfo.xml`,
  ...["32x32", "128x128", "256x256"].map((size) => `share/icons/hicolor/${size}/apps/${ID}.png`),
];

/** Runs a command to its end; fails the test with its output when it does not exit with 0. */
function run(command, args, { env = process.env, allowFailure = false } = {}) {
  const result = spawnSync(command, args, { env, encoding: "utf8", timeout: 120000 });
  if (!allowFailure && result.status !== 0) {
    throw new Error(`${command} ${args.join(" ")} exited with ${result.status}: ${result.stdout}${result.stderr}`);
  }
  return result;
}

/** dpkg refuses at once while another package tool holds its lock (a machine's own daily apt run,
 * another suite's install); that is a wait, not a failure of ours. */
function dpkg(args) {
  const until = Date.now() + 180000;
  for (;;) {
    const result = run("dpkg", args, { allowFailure: true });
    if (result.status === 0) return result;
    const locked = /lock/i.test(`${result.stdout}${result.stderr}`);
    if (!locked || Date.now() > until) {
      throw new Error(`dpkg ${args.join(" ")} exited with ${result.status}: ${result.stdout}${result.stderr}`);
    }
    spawnSync("sleep", ["2"]);
  }
}

/** A desktop session of one user: own home and XDG folders, no desktop environment to defer to. */
function userSession({ home, dataDirs }) {
  const env = { ...process.env };
  for (const name of ["XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "BROWSER", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"]) {
    delete env[name];
  }
  return {
    ...env,
    HOME: home,
    XDG_DATA_HOME: join(home, ".local", "share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_RUNTIME_DIR: freshDir("velmora-run-"),
    ...(dataDirs ? { XDG_DATA_DIRS: dataDirs } : {}),
  };
}

const desktopKey = (file, key) => readFileSync(file, "utf8").match(new RegExp(`^${key}=(.*)$`, "m"))?.[1];
const signInLink = async () => {
  const { accessToken, refreshToken } = await control("/tokens/issue", { method: "POST", body: { username: "demo" } });
  return `velm://auth?access=${accessToken}&refresh=${refreshToken}`;
};
const cachedUser = (dataHome) => {
  const file = join(dataHome, ID, "cache", "userinfo.json");
  return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : undefined;
};

/** xdg-open as a browser calls it; resolves with its exit once the program it started has ended. */
function xdgOpen(url, env) {
  // Its own process group, so the program it starts can be ended with it.
  const child = endWithFile(spawn("xdg-open", [url], { env, stdio: ["ignore", "pipe", "pipe"], detached: true }));
  let output = "";
  child.stdout.on("data", (c) => (output += c));
  child.stderr.on("data", (c) => (output += c));
  child.done = new Promise((r) => child.on("exit", (code) => r({ code, output })));
  return child;
}

/** The class (both WM_CLASS parts) of each window a process shows, read from the X server. */
function windowClassesOf(pid) {
  const tree = run("xwininfo", ["-root", "-tree"]).stdout;
  const classes = [];
  for (const [, id, resName, resClass] of tree.matchAll(/^\s*(0x[0-9a-f]+) ".*": \("([^"]*)" "([^"]*)"\)/gm)) {
    const owner = run("xprop", ["-id", id, "_NET_WM_PID"], { allowFailure: true }).stdout;
    // GTK's hidden client-leader window carries the pid too; only a shown window is the desktop's.
    const shown = run("xwininfo", ["-id", id], { allowFailure: true }).stdout.includes("IsViewable");
    if (owner.trim().endsWith(`= ${pid}`) && shown) classes.push([resName, resClass]);
  }
  return classes;
}

/** Every file under the folders, with a digest of each, to compare before and after. */
function snapshot(folders) {
  const files = {};
  const walk = (path) => {
    const info = statSync(path, { throwIfNoEntry: false });
    if (!info) return;
    if (info.isDirectory()) {
      for (const name of readdirSync(path)) walk(join(path, name));
    } else {
      files[path] = createHash("sha256").update(readFileSync(path)).digest("hex");
    }
  };
  folders.forEach(walk);
  return files;
}

let emulator;
before(async () => {
  emulator = await ensureEmulator();
  await control("/reset", { method: "POST", body: {} });
});
after(async () => {
  await emulator?.stop();
});

describe("installed with cmake --install into a prefix", () => {
  let prefix;
  let session;
  before(() => {
    prefix = freshDir("velmora-prefix-");
    run("cmake", ["--install", buildDir, "--prefix", prefix]);
    // What a desktop's package tools do after an install: the scheme's handler joins the cache.
    run("update-desktop-database", [join(prefix, "share", "applications")]);
    session = userSession({ home: freshDir("velmora-home-"), dataDirs: `${join(prefix, "share")}:/usr/local/share:/usr/share` });
  });

  test("puts the program, entry, metainfo and icons in place, and the validators pass them", () => {
    for (const file of installedFiles) assert.ok(existsSync(join(prefix, file)), file);
    const entry = join(prefix, "share", "applications", `${ID}.desktop`);
    run("desktop-file-validate", [entry]);
    run("appstreamcli", ["validate", "--no-net", join(prefix, "share", "metainfo", `${ID}.metainfo.xml`)]);
    assert.equal(desktopKey(entry, "Exec"), `${join(prefix, "bin", "velmora")} %u`);
    assert.equal(desktopKey(entry, "Icon"), ID);
    assert.equal(desktopKey(entry, "StartupWMClass"), ID);
    assert.equal(desktopKey(entry, "MimeType"), `${SCHEME};`);
    for (const [size, file] of [[32, "32x32"], [128, "128x128"], [256, "256x256"]]) {
      const png = readFileSync(join(prefix, "share", "icons", "hicolor", file, "apps", `${ID}.png`));
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], `${file} icon's size`);
    }
    assert.equal(run("xdg-mime", ["query", "default", SCHEME], { env: session }).stdout.trim(), `${ID}.desktop`);
  });

  test("a link opened with xdg-open signs in the running instance; no second window opens", async () => {
    const app = await startApp({ program: join(prefix, "bin", "velmora"), dataHome: session.XDG_DATA_HOME, runtimeDir: session.XDG_RUNTIME_DIR, env: session });
    try {
      await app.waitFor(() => app.evaluate("return !!document.querySelector('.auth_container')"), { what: "the sign-in page", timeout: 30000 });
      const classes = windowClassesOf(app.pids[0]);
      assert.ok(classes.length > 0, "the program's window is on the display");
      for (const names of classes) assert.deepEqual(names, [ID, ID], "the window's class names the desktop entry");

      const opened = await xdgOpen(await signInLink(), session).done;
      assert.equal(opened.code, 0, opened.output);
      await app.waitFor(() => app.evaluate("return !!document.querySelector('.navigation')"), { what: "the signed-in interface", timeout: 30000 });
      assert.equal((await app.driver.getAllWindowHandles()).length, 1, "no second window");
      assert.equal(cachedUser(session.XDG_DATA_HOME)?.username, "demo");
    } finally {
      await app.stop();
    }
  });

  test("with no instance running, xdg-open starts the program and the launching link signs in", async () => {
    const fresh = { ...session, XDG_DATA_HOME: freshDir("velmora-data-"), XDG_RUNTIME_DIR: freshDir("velmora-run-") };
    const opener = xdgOpen(await signInLink(), fresh);
    try {
      const end = Date.now() + 30000;
      while (!cachedUser(fresh.XDG_DATA_HOME) && Date.now() < end && opener.exitCode === null) {
        await new Promise((r) => setTimeout(r, 100));
      }
      if (opener.exitCode !== null) assert.fail(`the program ended early: ${(await opener.done).output}`);
      assert.equal(cachedUser(fresh.XDG_DATA_HOME)?.username, "demo", "the launching link signed the user in");
    } finally {
      if (opener.exitCode === null) process.kill(-opener.pid, "SIGTERM");
      await opener.done;
    }
  });
});

describe("packages", () => {
  let deb;
  let tarball;
  before(() => {
    const listed = run("bash", [join(repoRoot, "scripts", "package.sh"), buildDir]).stdout.trim().split("\n");
    deb = listed.find((file) => file.endsWith(".deb"));
    tarball = listed.find((file) => file.endsWith(".tar.gz"));
  });

  test("install-user.sh installs under ~/.local, registers the scheme, and --uninstall takes it all out", () => {
    const home = freshDir("velmora-home-");
    const session = userSession({ home });
    delete session.XDG_DATA_HOME;
    delete session.XDG_CONFIG_HOME;
    const script = join(repoRoot, "scripts", "install-user.sh");
    run("bash", [script, tarball], { env: session });

    const local = join(home, ".local");
    for (const file of installedFiles) assert.ok(existsSync(join(local, file)), file);
    const entry = join(local, "share", "applications", `${ID}.desktop`);
    assert.equal(desktopKey(entry, "Exec"), `"${join(local, "bin", "velmora")}" %u`);
    run("desktop-file-validate", [entry]);
    assert.equal(run("xdg-mime", ["query", "default", SCHEME], { env: session }).stdout.trim(), `${ID}.desktop`);

    run("bash", [script, "--uninstall"], { env: session });
    assert.deepEqual(Object.keys(snapshot([home])), [], "no file is left, the list of choices included");
  });

  const asRoot = process.getuid?.() === 0;
  const installed = () => run("dpkg-query", ["-W", "-f=${Status}", "velmora"], { allowFailure: true }).stdout.includes("ok installed");
  test("the .deb's dependencies are satisfiable; it installs and removes with dpkg leaving nothing behind", { skip: !asRoot && "needs root" }, () => {
    assert.ok(!installed(), "velmora is already installed on this machine");
    const watched = ["/usr/bin/velmora", "/usr/share/applications", "/usr/share/icons/hicolor", "/usr/share/metainfo"];
    const beforeInstall = snapshot(watched);
    run("apt-get", ["install", "--simulate", "-qq", "-o", "DPkg::Lock::Timeout=180", deb]);
    const depends = run("dpkg-deb", ["-f", deb, "Depends"]).stdout;
    for (const name of ["libwebkit2gtk-4.1-0", "gstreamer1.0-plugins-good", "gstreamer1.0-libav"]) assert.match(depends, new RegExp(name));

    dpkg(["-i", deb]);
    try {
      const entry = `/usr/share/applications/${ID}.desktop`;
      for (const file of installedFiles) assert.ok(existsSync(join("/usr", file)), file);
      assert.equal(desktopKey(entry, "Exec"), "/usr/bin/velmora %u");
      run("desktop-file-validate", [entry]);
    } finally {
      dpkg(["--purge", "velmora"]);
    }
    assert.ok(!installed());
    assert.deepEqual(snapshot(watched), beforeInstall);
  });
});
