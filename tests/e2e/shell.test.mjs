// The shell foundation in the real program: window, page, bridge, origin rules.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { WebSocketServer } from "ws";
import { decode_png } from "../../web/src/test_support/png_images.js";
import { startApp } from "./lib/app.mjs";

describe("shell foundation", () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
  });

  test("the page is served at the app origin with the bridge and platform info", async () => {
    const page = await app.evaluate(`return {
      origin: location.origin, href: location.href, label: window.ipc_bridge.metadata.currentWindow.label,
      os: window.platform_info_global && window.platform_info_global.os_type,
      secure: window.isSecureContext }`);
    assert.equal(page.origin, "velmora://localhost");
    assert.equal(page.href, "velmora://localhost/index.html");
    assert.equal(page.label, "main");
    assert.equal(page.os, "linux");
    assert.equal(page.secure, true);
  });

  test("assets come without a content-security policy, with their types, and nothing else is served", async () => {
    const answers = await app.evaluateAsync(`const done = arguments[0];
      const script = document.querySelector("script[type=module]").getAttribute("src");
      Promise.all(["/index.html", script, "/", "/INDEX.HTML", "/missing.js"].map(async (path) => {
        try {
          const r = await fetch(path);
          return { path, status: r.status, type: r.headers.get("content-type"), csp: r.headers.get("content-security-policy") };
        } catch (error) { return { path, error: String(error) }; }
      })).then(done);`);
    const [page, script, root, capitals, missing] = answers;
    assert.equal(page.status, 200);
    assert.match(page.type, /^text\/html/);
    assert.equal(page.csp, null);
    assert.equal(script.status, 200);
    assert.match(script.type, /javascript/);
    for (const absent of [root, capitals, missing]) assert.equal(absent.status, 404, absent.path);
  });

  test("the app plugin answers the version; unknown commands are rejected", async () => {
    assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "1.3.0" });
    assert.deepEqual(await app.invoke("no_such_command"), {
      ok: false,
      error: "Command no_such_command not found",
    });
    assert.deepEqual(await app.invoke("READ_JSON", { filename: "x.json" }), {
      ok: false,
      error: "Command READ_JSON not found",
    });
  });

  test("the window opens at 1024 x 650 and refuses to shrink", async () => {
    const size = await app.invoke("plugin:window|inner_size", { label: "main" });
    assert.deepEqual(size, { ok: true, value: { width: 1024, height: 650 } });
    await app.driver.manage().window().setRect({ width: 600, height: 400 });
    const after = await app.evaluate("return [window.innerWidth, window.innerHeight]");
    assert.ok(after[0] >= 1024 && after[1] >= 650, `shrunk to ${after}`);
  });

  test("events reach listeners registered through the bridge", async () => {
    const received = await app.evaluateAsync(`const done = arguments[0];
      const bridge = window.ipc_bridge;
      const handler = bridge.transformCallback((message) => done(message));
      bridge.invoke("plugin:event|listen", { event: "e2e://ping", target: { kind: "Any" }, handler })
        .then(() => bridge.invoke("plugin:event|emit", { event: "e2e://ping", payload: { n: 1 } }));`);
    assert.equal(received.event, "e2e://ping");
    assert.deepEqual(received.payload, { n: 1 });
    assert.equal(typeof received.id, "number");
  });

  test("document.cookie keeps name=value pairs with max-age", async () => {
    const cookies = await app.evaluate(`
      document.cookie = "access=abc; max-age=100";
      document.cookie = "gone=1; max-age=-1";
      document.cookie = "refresh=def; max-age=100";
      document.cookie = "refresh=xyz; max-age=100";
      return document.cookie;`);
    assert.equal(cookies, "access=abc; refresh=xyz");
  });

  test("the bridge refuses messages that lack the page's secret", async () => {
    const replies = await app.evaluateAsync(`const done = arguments[0];
      const post = (message) => window.webkit.messageHandlers.velmora.postMessage(message)
        .then((r) => r, (e) => "thrown " + e);
      Promise.all([post({ cmd: "plugin:app|version", args: "{}" }), post("0123abcd\\n{}\\nplugin:app|version"),
        post("\\n{}\\nplugin:app|version"), post("plugin:app|version"), post(7)]).then(done);`);
    for (const reply of replies) {
      assert.equal(reply[0], "e", reply);
      assert.match(JSON.parse(reply.slice(1)), /refused/);
    }
  });

  test("a frame of another origin cannot call the bridge", async () => {
    const server = createServer((req, res) => {
      res.writeHead(200, { "content-type": "text/html" });
      res.end(`<script>
        const report = (what) => parent.postMessage(what, "*");
        const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmora;
        if (!handler) report({ reached: false, why: "no handler" });
        else handler.postMessage({ cmd: "read_json", args: JSON.stringify({ filename: "x.json" }) })
          .then((r) => report({ reached: true, reply: r }), (e) => report({ reached: false, why: String(e) }));
        report({ bridge: typeof window.ipc_bridge, top: (() => { try { return typeof window.top.ipc_bridge; } catch (e) { return "blocked"; } })() });
      </script>`);
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    const { port } = server.address();
    try {
      const messages = await app.evaluateAsync(`const [url, done] = arguments;
        const seen = [];
        window.addEventListener("message", (e) => { seen.push(e.data); if (seen.length === 2) done(seen); });
        const frame = document.createElement("iframe");
        frame.src = url;
        document.body.appendChild(frame);
        setTimeout(() => done(seen), 8000);`, `http://127.0.0.1:${port}/frame.html`);
      const access = messages.find((m) => "bridge" in m);
      assert.deepEqual(access, { bridge: "undefined", top: "blocked" });
      const call = messages.find((m) => "reached" in m);
      assert.ok(call, "the frame reported its call");
      if (call.reached) {
        assert.equal(call.reply[0], "e", call.reply);
        assert.match(JSON.parse(call.reply.slice(1)), /refused/);
      }
    } finally {
      server.close();
    }
  });

  test("a double click on the drag region toggles maximisation; controls inside keep their clicks", async () => {
    await app.evaluate(`const bar = document.createElement("div");
      bar.id = "e2e-drag"; bar.setAttribute("data-velmora-drag-region", "");
      bar.style.cssText = "position:fixed;left:0;top:0;width:300px;height:30px;z-index:99999;background:#333";
      const button = document.createElement("button"); button.id = "e2e-drag-button"; button.textContent = "x";
      bar.appendChild(button); document.body.appendChild(bar);`);
    const maximized = async () => (await app.invoke("plugin:window|is_maximized", { label: "main" })).value;
    const button = await app.driver.findElement({ id: "e2e-drag-button" });
    assert.equal(await maximized(), false);
    await app.driver.actions().doubleClick(button).perform();
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await maximized(), false, "a double click on a control inside the bar");
    // A busy machine can deliver the two clicks further apart than a double click: the user's
    // answer, another double click, is made when the window has not changed within 3 s.
    const toggle = async (want, what) => {
      for (let attempt = 0; attempt < 4; attempt++) {
        await app.driver.actions().doubleClick(await app.driver.findElement({ id: "e2e-drag" })).perform();
        const changed = await app
          .waitFor(async () => (await maximized()) === want, { timeout: 3000, what })
          .then(() => true, () => false);
        if (changed) return;
      }
      assert.fail(`not ${what} after four double clicks`);
    };
    await toggle(true, "maximised");
    await new Promise((r) => setTimeout(r, 1000)); // past the double-click interval
    await toggle(false, "restored");
    await app.evaluate(`document.getElementById("e2e-drag").remove()`);
  });

  test("a screenshot of the window is saved: a PNG of the view's size that shows the page", async () => {
    const view = await app.evaluate("return { width: innerWidth, height: innerHeight, ratio: devicePixelRatio }");
    const png = decode_png(readFileSync(await app.screenshot("shell-window")));
    assert.deepEqual([png.width, png.height], [Math.round(view.width * view.ratio), Math.round(view.height * view.ratio)]);
    const colours = new Set();
    for (let i = 0; i < png.rgba.length; i += 4) {
      colours.add((png.rgba[i] << 16) | (png.rgba[i + 1] << 8) | png.rgba[i + 2]);
    }
    assert.ok(colours.size > 2, `the screenshot shows ${colours.size} colour(s)`);
  });

  test("names with a NUL character cross the bridge whole and name no command", async () => {
    const names = ["read_json\u0000", "read_json\u0000.json", "\u0000read_json", "get_appdata_dir\u0000"];
    for (const name of names) {
      assert.deepEqual(await app.invoke(name, { filename: "nul.json" }), {
        ok: false,
        error: `Command ${name} not found`,
      }, JSON.stringify(name));
    }
    for (const key of ["plugin:app|version\u0000", "plugin:app\u0000|version"]) {
      const reply = await app.invoke(key);
      assert.equal(reply.ok, false, JSON.stringify(key));
      assert.ok(reply.error.includes(key), `${JSON.stringify(reply.error)} names ${JSON.stringify(key)}`);
    }
  });

  describe("the page boundary", () => {
    // A site of another origin: its pages report (to the site) that they loaded, in which frame,
    // and any call of the delivery function they define; the test pushes WebSocket messages.
    const site = { beacons: [], served: [], sockets: [] };
    let server;
    let origin;
    before(async () => {
      server = createServer((req, res) => {
        const url = new URL(req.url, "http://site");
        if (url.pathname === "/beacon") {
          site.beacons.push(JSON.parse(url.searchParams.get("what")));
          res.end();
          return;
        }
        const name = url.pathname.slice(1);
        res.on("finish", () => site.served.push(name));
        res.writeHead(200, { "content-type": "text/html" });
        res.end(`<p>foreign ${name}</p><script>
          const tell = (what) => fetch("/beacon?what=" + encodeURIComponent(JSON.stringify({ name: ${JSON.stringify(name)}, ...what })));
          window.__velmora_deliver = (id, message) => tell({ delivered: message });
          tell({ loaded: true, top: window.top === window });
          const target = ${JSON.stringify(url.searchParams.get("top") ?? "")};
          if (target) { try { window.top.location.href = target; tell({ moved: true }); } catch (e) { tell({ moved: String(e) }); } }
        </script>`);
      });
      new WebSocketServer({ server }).on("connection", (socket) => site.sockets.push(socket));
      await new Promise((r) => server.listen(0, "127.0.0.1", r));
      origin = `http://127.0.0.1:${server.address().port}`;
    });
    after(() => {
      for (const socket of site.sockets) socket.terminate();
      server?.close();
    });

    // Our page listens to an event and to a WebSocket of the site, and keeps what reaches it.
    const listen = async () => {
      const sockets = site.sockets.length;
      const result = await app.evaluateAsync(`const [url, done] = arguments;
        const bridge = window.ipc_bridge;
        window.__e2e_got = [];
        const keep = (what) => window.__e2e_got.push(what);
        const handler = bridge.transformCallback((m) => keep({ event: m.payload }));
        bridge.invoke("plugin:event|listen", { event: "e2e://boundary", target: { kind: "Any" }, handler })
          .then(() => bridge.invoke("plugin:websocket|connect", {
            url, onMessage: "__CHANNEL__:" + bridge.transformCallback((m) => keep({ socket: m.message.data })) }))
          .then(() => done("listening"), (e) => done(String(e)));`, `ws://127.0.0.1:${server.address().port}/ws`);
      assert.equal(result, "listening");
      await app.waitFor(() => site.sockets.length > sockets, { what: "the page's WebSocket", timeout: 30000 });
      return site.sockets[site.sockets.length - 1];
    };
    // A message over the socket, waited for in our page: the shell has delivered everything before.
    let pings = 0;
    const ping = async (socket) => {
      const text = `ping ${++pings}`;
      socket.send(text);
      await app.waitFor(
        async () => (await app.evaluate("return window.__e2e_got || []")).some((m) => m.socket === text),
        { what: `"${text}" in our page`, timeout: 30000 },
      );
    };

    test("a frame of another origin gets no deliveries, the page gets them all", async () => {
      const socket = await listen();
      await app.evaluate(`const frame = document.createElement("iframe");
        frame.id = "e2e-foreign"; frame.src = arguments[0]; document.body.appendChild(frame);`, `${origin}/in-frame`);
      await app.waitFor(() => site.beacons.some((b) => b.name === "in-frame" && b.loaded), {
        what: "the foreign frame to load", timeout: 30000,
      });
      await app.evaluate(`window.ipc_bridge.invoke("plugin:event|emit", { event: "e2e://boundary", payload: 7 })`);
      await ping(socket);
      await app.waitFor(async () => (await app.evaluate("return window.__e2e_got")).some((m) => m.event === 7), {
        what: "the event in our page", timeout: 30000,
      });
      assert.deepEqual(site.beacons.filter((b) => b.delivered !== undefined), []);
      await app.evaluate(`document.getElementById("e2e-foreign").remove()`);
    });

    const navigations = [
      ["location", (url) => `location.href = ${JSON.stringify(url)}`],
      ["replace", (url) => `location.replace(${JSON.stringify(url)})`],
      ["open-self", (url) => `window.open(${JSON.stringify(url)}, "_self")`],
      ["form", (url) => `const form = document.createElement("form"); form.action = ${JSON.stringify(url)};
        form.method = "post"; document.body.appendChild(form); form.submit();`],
      ["from-frame", (url) => `const frame = document.createElement("iframe");
        frame.src = ${JSON.stringify(`${origin}/framer?top=`)} + encodeURIComponent(${JSON.stringify(url)});
        document.body.appendChild(frame);`],
    ];
    test("a document of another origin never loads in the top frame, and what follows still reaches our page", async () => {
      const socket = await listen();
      for (const [how, navigate] of navigations) {
        await app.evaluate("window.__e2e_marker = arguments[0]", how);
        await app.evaluate(navigate(`${origin}/top-${how}`));
        await app.waitFor(
          () => site.served.includes(`top-${how}`) || site.beacons.some((b) => b.name === "framer" && b.moved),
          { what: `the navigation by ${how} to be tried`, timeout: 30000 },
        );
        await ping(socket);
        await ping(socket);
        const page = await app.evaluate("return { href: location.href, marker: window.__e2e_marker }");
        assert.deepEqual(page, { href: "velmora://localhost/index.html", marker: how }, how);
        assert.deepEqual(site.beacons.filter((b) => b.name === `top-${how}`), [], how);
      }
      assert.deepEqual(site.beacons.filter((b) => b.delivered !== undefined), []);
    });
  });
});

describe("what survives a restart", () => {
  test("local storage and unexpired cookies persist in the per-user profile; the cookie file is private", async () => {
    const first = await startApp();
    const { dataHome, runtimeDir } = first;
    await first.evaluate(`localStorage.setItem("theme", "light");
      document.cookie = "refresh=r1; max-age=600";
      document.cookie = "short=s; max-age=1";
      document.cookie = "session=x";`);
    await first.stop();
    await new Promise((r) => setTimeout(r, 1200));
    const second = await startApp({ dataHome, runtimeDir });
    try {
      const state = await second.evaluate(`return { theme: localStorage.getItem("theme"), cookie: document.cookie }`);
      assert.equal(state.theme, "light");
      assert.equal(state.cookie, "refresh=r1");
      const { statSync, readFileSync } = await import("node:fs");
      const file = `${dataHome}/net.velmora.papp-webview/cookies.json`;
      assert.equal(statSync(file).mode & 0o777, 0o600);
      assert.ok(!readFileSync(file, "utf8").includes("session"));
    } finally {
      await second.stop();
    }
  });

  test("a profile that an earlier version kept inside the data folder is moved out of it, signed in", async () => {
    const { existsSync, mkdirSync, renameSync } = await import("node:fs");
    const first = await startApp();
    const { dataHome, runtimeDir } = first;
    await first.evaluate(`localStorage.setItem("theme", "light"); document.cookie = "refresh=r1; max-age=600";`);
    await first.stop();
    // WebKit's helper processes write the profile until they have ended too.
    const { readdirSync, readFileSync } = await import("node:fs");
    const running = () => readdirSync("/proc").filter((pid) => {
      try {
        return /^\d+$/.test(pid) && readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`XDG_DATA_HOME=${dataHome}`);
      } catch {
        return false;
      }
    });
    await first.waitFor(() => running().length === 0, { what: "the first run's processes ended", timeout: 30000 });
    // Where earlier versions kept it.
    const earlier = `${dataHome}/net.velmora.papp/webview`;
    mkdirSync(`${dataHome}/net.velmora.papp`, { recursive: true });
    renameSync(`${dataHome}/net.velmora.papp-webview`, earlier);
    const second = await startApp({ dataHome, runtimeDir });
    try {
      const state = await second.evaluate(`return { theme: localStorage.getItem("theme"), cookie: document.cookie }`);
      assert.deepEqual(state, { theme: "light", cookie: "refresh=r1" });
      assert.ok(existsSync(`${dataHome}/net.velmora.papp-webview/cookies.json`));
      assert.ok(!existsSync(earlier));
    } finally {
      await second.stop();
    }
  });
});
