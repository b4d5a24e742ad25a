// The capability grants in the real program, and the opener behind them: what the page may call,
// what it is refused, and what reaches the desktop's default handler. The handler for web, mail
// and phone links is a script in the run's own data folder that writes down what it was given,
// so no browser is ever started.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { freshDir, startApp } from "./lib/app.mjs";

// The build's default hosts (CMake cache settings).
const webOrigin = process.env.VELMORA_WEB_ORIGIN_HOST || "127.0.0.1:27805";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function fakeDesktop() {
  const dataHome = freshDir("velmora-acl-data-");
  const configHome = freshDir("velmora-acl-config-");
  const record = join(dataHome, "opened.txt");
  const script = join(dataHome, "record.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(dataHome, "applications"), { recursive: true });
  const types = ["http", "https", "mailto", "tel"].map((s) => `x-scheme-handler/${s}`);
  writeFileSync(
    join(dataHome, "applications", "velmora-e2e-open.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=${script} %u\nMimeType=${types.join(";")};\n`,
  );
  writeFileSync(
    join(configHome, "mimeapps.list"),
    `[Default Applications]\n${types.map((t) => `${t}=velmora-e2e-open.desktop`).join("\n")}\n`,
  );
  const opened = () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : []);
  return { dataHome, env: { XDG_CONFIG_HOME: configHome }, opened };
}

describe("capability grants", () => {
  let app;
  let desktop;
  before(async () => {
    desktop = fakeDesktop();
    app = await startApp({ dataHome: desktop.dataHome, env: desktop.env });
  });
  after(async () => {
    await app?.stop();
  });

  // Waits until the handler has been given `count` addresses (or a little longer, for none).
  async function openedAfter(count) {
    for (let i = 0; i < 60 && desktop.opened().length < count; i++) await sleep(100);
    if (count === 0) await sleep(500);
    return desktop.opened();
  }

  test("process control is refused with the ACL's text and the program keeps running", async () => {
    const pid = await app.evaluate("return performance.timeOrigin");
    for (const command of ["restart", "exit"]) {
      assert.deepEqual(await app.invoke(`plugin:process|${command}`, { code: 3 }), {
        ok: false,
        error: `Command plugin:process|${command} not allowed by ACL`,
      });
    }
    await sleep(500);
    assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "1.3.0" });
    assert.equal(await app.evaluate("return performance.timeOrigin"), pid, "the page was not reloaded");
  });

  test("window changes other than the title bar's are refused; the title bar's are admitted", async () => {
    for (const command of ["set_title", "set_size", "hide", "destroy", "center"]) {
      const reply = await app.invoke(`plugin:window|${command}`, { label: "main", value: "x" });
      assert.deepEqual(reply, { ok: false, error: `Command plugin:window|${command} not allowed by ACL` });
    }
    for (const refused of ["plugin:os|hostname", "plugin:deep-link|register", "plugin:log|log", "plugin:webview|print"]) {
      assert.equal((await app.invoke(refused)).error, `Command ${refused} not allowed by ACL`);
    }
    assert.equal((await app.invoke("plugin:window|title", { label: "main" })).ok, true);
  });

  test("admitted commands without a backend say so instead of being refused", async () => {
    const reply = await app.invoke("plugin:tray|new", {});
    assert.deepEqual(reply, { ok: false, error: "plugin:tray|new is not supported on this platform" });
  });

  test("the seven native commands are never refused by the grants", async () => {
    for (const command of ["read_json", "write_json", "get_appdata_dir", "read_local_file",
      "delete_files_async", "download_file_from_url", "update_rich_presence"]) {
      const reply = await app.invoke(command, {});
      if (!reply.ok) {
        assert.doesNotMatch(String(reply.error), /not allowed by ACL/, command);
        assert.notEqual(reply.error, `Command ${command} not found`);
      }
    }
  });

  test("open_path opens the platform's site pages and nothing else", async () => {
    const before = desktop.opened().length;
    const page = `https://${webOrigin}/anime/12`;
    assert.deepEqual(await app.invoke("plugin:opener|open_path", { path: page }), { ok: true, value: null });
    for (const other of ["https://elsewhere.test/anime/12", `http://${webOrigin}/anime/12`, "/etc/passwd"]) {
      assert.deepEqual(await app.invoke("plugin:opener|open_path", { path: other }), {
        ok: false,
        error: `Not allowed to open path ${other}`,
      });
    }
    assert.deepEqual((await openedAfter(before + 1)).slice(before), [page]);
  });

  test("open_url opens mail, phone and web addresses only", async () => {
    const before = desktop.opened().length;
    assert.equal((await app.invoke("plugin:opener|open_url", { url: "mailto:friend@example.test" })).ok, true);
    for (const refused of ["file:///etc/passwd", "javascript:alert(1)"]) {
      assert.deepEqual(await app.invoke("plugin:opener|open_url", { url: refused }), {
        ok: false,
        error: `Not allowed to open url ${refused}`,
      });
    }
    assert.deepEqual((await openedAfter(before + 1)).slice(before), ["mailto:friend@example.test"]);
  });

  test("clicks on external links open the browser; the page's own and handled clicks stay", async () => {
    await app.evaluate(`const box = document.createElement("div");
      box.id = "e2e-links";
      box.style.cssText = "position:fixed;left:10px;top:60px;z-index:99999;background:#fff;padding:8px";
      const add = (id, href, target) => {
        const a = document.createElement("a");
        a.id = id; a.href = href; a.textContent = id; a.style.cssText = "display:block;margin:6px";
        if (target) a.target = target;
        box.appendChild(a);
        return a;
      };
      add("blank-external", "https://example.test/blank", "_blank");
      add("blank-own", "/index.html#own", "_blank");
      add("blank-ftp", "ftp://example.test/file", "_blank");
      add("plain-external", "https://example.test/ctrl");
      add("handled", "https://example.test/handled", "_blank")
        .addEventListener("click", (e) => e.preventDefault());
      const inner = add("inner", "https://example.test/inner", "_blank");
      inner.textContent = ""; const span = document.createElement("span"); span.id = "inner-span";
      span.textContent = "inside"; inner.appendChild(span);
      document.body.appendChild(box);`);
    const before = desktop.opened().length;
    const click = async (id) => (await app.driver.findElement({ id })).click();
    await click("blank-external");
    await click("blank-own");
    await click("blank-ftp");
    await click("handled");
    await click("inner-span");
    const plain = await app.driver.findElement({ id: "plain-external" });
    await app.driver.actions().keyDown(Key.CONTROL).click(plain).keyUp(Key.CONTROL).perform();
    const opened = (await openedAfter(before + 3)).slice(before);
    assert.deepEqual(opened, ["https://example.test/blank", "https://example.test/inner", "https://example.test/ctrl"]);
    assert.equal(await app.evaluate("return location.origin"), "velmora://localhost");
    await app.evaluate(`document.getElementById("e2e-links").remove()`);
  });

  test("a frame of another origin can call no plugin command", async () => {
    const before = desktop.opened().length;
    const server = createServer((req, res) => {
      res.writeHead(200, { "content-type": "text/html" });
      res.end(`<script>
        const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmora;
        const calls = ["plugin:opener|open_url", "plugin:app|version", "plugin:process|exit"].map((cmd) =>
          handler ? handler.postMessage({ cmd, args: JSON.stringify({ url: "https://example.test/frame", code: 0 }) })
            .then((r) => ({ cmd, reply: r }), (e) => ({ cmd, thrown: String(e) })) : Promise.resolve({ cmd, none: true }));
        Promise.all(calls).then((results) => parent.postMessage({ results, bridge: typeof window.ipc_bridge }, "*"));
      </script>`);
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    try {
      const report = await app.evaluateAsync(`const [url, done] = arguments;
        window.addEventListener("message", (e) => { if (e.data && e.data.results) done(e.data); });
        const frame = document.createElement("iframe");
        frame.id = "e2e-remote"; frame.src = url;
        document.body.appendChild(frame);
        setTimeout(() => done(null), 10000);`, `http://127.0.0.1:${server.address().port}/frame.html`);
      assert.ok(report, "the frame reported back");
      assert.equal(report.bridge, "undefined");
      for (const result of report.results) {
        if (result.reply) {
          assert.equal(result.reply[0], "e", result.cmd);
          assert.match(JSON.parse(result.reply.slice(1)), /refused/, result.cmd);
        }
      }
      assert.deepEqual((await openedAfter(0)).slice(before), []);
      assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "1.3.0" });
    } finally {
      await app.evaluate(`document.getElementById("e2e-remote")?.remove()`);
      server.close();
    }
  });

  // Last: the window leaves the screen.
  test("the title bar's minimize is admitted", async () => {
    assert.deepEqual(await app.invoke("plugin:window|minimize", { label: "main" }), { ok: true, value: null });
  });
});
