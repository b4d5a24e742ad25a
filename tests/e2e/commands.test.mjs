// The native commands called from the page's bridge in the real program: cache files, the data
// folder, local file reads and deletions, downloads from a loopback server, and the argument
// errors the dispatcher answers.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { freshDir, startApp } from "./lib/app.mjs";

const SEGMENT = Buffer.alloc(2_097_152, 0).map((_, i) => (i * 7 + 3) & 0xff);

/** A plain HTTP server on loopback: a 2 MiB segment, an empty body, and error statuses. */
async function segmentServer() {
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://x").pathname;
    if (path === "/segment.ts") return response.end(SEGMENT);
    if (path === "/empty.m3u8") return response.end();
    const status = /^\/status\/(\d+)$/.exec(path);
    response.statusCode = status ? Number(status[1]) : 404;
    response.end("error page");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { server, base: `http://127.0.0.1:${server.address().port}` };
}

describe("native commands from the page", () => {
  let app;
  let http;
  let scratch;
  let dataFolder;
  before(async () => {
    http = await segmentServer();
    app = await startApp();
    dataFolder = join(app.dataHome, "net.velmora.papp");
    // The local-file commands act inside the data folder only.
    scratch = join(dataFolder, "e2e-files");
    mkdirSync(scratch, { recursive: true });
  });
  after(async () => {
    await app?.stop();
    http?.server.close();
  });

  test("the data folder is the per-user data folder joined with the identifier", async () => {
    assert.deepEqual(await app.invoke("get_appdata_dir", { unused: 1 }), { ok: true, value: dataFolder });
  });

  test("write_json stores the exact text and read_json gives it back unparsed", async () => {
    const text = '\uFEFF{"название": "Аниме",\n  "n": [1, 2]}';
    assert.deepEqual(await app.invoke("write_json", { filename: "e2e\\nested/x.json", data: text }), {
      ok: true,
      value: null,
    });
    assert.equal(readFileSync(join(dataFolder, "cache", "e2e", "nested", "x.json"), "utf8"), text);
    assert.deepEqual(await app.invoke("read_json", { filename: "e2e/nested\\x.json" }), { ok: true, value: text });
    assert.deepEqual(await app.invoke("write_json", { filename: "e2e/nested/x.json", data: "" }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await app.invoke("read_json", { filename: "e2e/nested/x.json" }), { ok: true, value: "" });
  });

  test("a missing cache file and a rejected name", async () => {
    assert.deepEqual(await app.invoke("read_json", { filename: "never-written.json" }), {
      ok: false,
      error: "Файл не найден",
    });
    const escape = await app.invoke("write_json", { filename: "../escape.json", data: "{}" });
    assert.equal(escape.ok, false);
    assert.equal(escape.error, "Недопустимое имя: ../escape.json");
    assert.equal(existsSync(join(dataFolder, "escape.json")), false);
  });

  test("unknown names and unreadable arguments are refused with their texts", async () => {
    const cases = [
      ["Read_json", { filename: "x.json" }, "Command Read_json not found"],
      ["read_json ", { filename: "x.json" }, "Command read_json  not found"],
      ["read_json", {}, "invalid args `filename` for command `read_json`: command read_json missing required key filename"],
      [
        "write_json",
        { data: 5 },
        "invalid args `filename` for command `write_json`: command write_json missing required key filename",
      ],
      [
        "read_json",
        { filename: 7 },
        "invalid args `filename` for command `read_json`: invalid type: integer `7`, expected a string",
      ],
      [
        "update_rich_presence",
        { details: "d", state_text: "s", largeImage: "l" },
        "invalid args `stateText` for command `update_rich_presence`: command update_rich_presence missing required key stateText",
      ],
      [
        "delete_files_async",
        { paths: ["a", 1] },
        "invalid args `paths` for command `delete_files_async`: invalid type: integer `1`, expected a string",
      ],
      [
        "download_file_from_url",
        { relativePath: "frags", filename: "x.ts" },
        "invalid args `url` for command `download_file_from_url`: command download_file_from_url missing required key url",
      ],
    ];
    for (const [command, args, error] of cases) {
      assert.deepEqual(await app.invoke(command, args), { ok: false, error }, command);
    }
  });

  test("a bytes payload is refused by the task after the call was taken", async () => {
    const reply = await app.evaluateAsync(`const done = arguments[0];
      window.ipc_bridge.invoke("read_local_file", new Uint8Array([1, 2]).buffer)
        .then((value) => done({ ok: true, value: String(value) }), (error) => done({ ok: false, error }));`);
    assert.deepEqual(reply, {
      ok: false,
      error:
        "invalid args `path` for command `read_local_file`: command read_local_file expected a value for key path but the IPC call used a bytes payload",
    });
  });

  test("read_local_file resolves with a Uint8Array holding every byte", async () => {
    writeFileSync(join(scratch, "bytes.ts"), Buffer.from([0, 127, 255]));
    writeFileSync(join(scratch, "empty.ts"), Buffer.alloc(0));
    const reply = await app.evaluateAsync(`const [folder, done] = arguments;
      Promise.all(["bytes.ts", "empty.ts"].map((name) =>
        window.ipc_bridge.invoke("read_local_file", { path: folder + "/" + name })))
        .then(([bytes, empty]) => done({
          typed: bytes instanceof Uint8Array,
          copied: Array.from(new Uint8Array(bytes)),
          empty: empty instanceof Uint8Array ? empty.length : "not bytes",
        }), (error) => done({ error: String(error) }));`, scratch);
    assert.deepEqual(reply, { typed: true, copied: [0, 127, 255], empty: 0 });
    assert.deepEqual(await app.invoke("read_local_file", { path: join(scratch, "missing.ts") }), {
      ok: false,
      error: "No such file or directory (os error 2)",
    });
  });

  test("files outside the data folder are neither read nor deleted", async () => {
    const outside = join(freshDir("velmora-outside-"), "secret.txt");
    writeFileSync(outside, "secret");
    assert.deepEqual(await app.invoke("read_local_file", { path: outside }), {
      ok: false,
      error: "Доступ запрещён: путь вне папки данных",
    });
    assert.deepEqual(await app.invoke("read_local_file", { path: join(scratch, "..", "..", "..", outside) }), {
      ok: false,
      error: "Доступ запрещён: путь вне папки данных",
    });
    assert.deepEqual(await app.invoke("delete_files_async", { paths: [outside] }), { ok: true, value: null });
    assert.equal(readFileSync(outside, "utf8"), "secret");
  });

  test("a read_json reply arrives before two slower read_local_file replies", async () => {
    const first = join(scratch, "first.fifo");
    const second = join(scratch, "second.fifo");
    execFileSync("mkfifo", [first, second]);
    await app.evaluate(`const [first, second] = arguments;
      window.__order = [];
      const note = (name) => () => window.__order.push(name);
      window.ipc_bridge.invoke("read_local_file", { path: first }).then(note("first"), note("first failed"));
      window.ipc_bridge.invoke("read_local_file", { path: second }).then(note("second"), note("second failed"));
      window.ipc_bridge.invoke("read_json", { filename: "never-written.json" }).then(note("read_json?"), note("read_json"));`,
      first, second);
    await app.waitFor(() => app.evaluate("return window.__order.length === 1"), { what: "the read_json reply" });
    // Opening the pipes for writing lets the two reads finish.
    for (const [fifo, text] of [[first, "one"], [second, "two"]]) {
      execFileSync("timeout", ["10", "sh", "-c", 'printf "$1" > "$0"', fifo, text]);
    }
    await app.waitFor(() => app.evaluate("return window.__order.length === 3"), { what: "the two reads" });
    const order = await app.evaluate("return window.__order");
    assert.equal(order[0], "read_json");
    assert.deepEqual(order.slice(1).sort(), ["first", "second"]);
  });

  test("delete_files_async removes only plain files and answers null", async () => {
    mkdirSync(join(scratch, "folder"));
    writeFileSync(join(scratch, "gone.ts"), "x");
    const reply = await app.invoke("delete_files_async", {
      paths: [join(scratch, "folder"), join(scratch, "missing.ts"), join(scratch, "gone.ts"), join(scratch, "gone.ts")],
    });
    assert.deepEqual(reply, { ok: true, value: null });
    assert.equal(existsSync(join(scratch, "gone.ts")), false);
    assert.equal(statSync(join(scratch, "folder")).isDirectory(), true);
    assert.deepEqual(await app.invoke("delete_files_async", { paths: [] }), { ok: true, value: null });
  });

  test("download_file_from_url stores the body under the data folder and replies MiB", async () => {
    const name = "a".repeat(64) + ".ts";
    assert.deepEqual(
      await app.invoke("download_file_from_url", { relativePath: "frags", filename: name, url: `${http.base}/segment.ts` }),
      { ok: true, value: 2 },
    );
    assert.ok(readFileSync(join(dataFolder, "frags", name)).equals(SEGMENT));
    assert.deepEqual(
      await app.invoke("download_file_from_url", { relativePath: "frags", filename: "e.m3u8", url: `${http.base}/empty.m3u8` }),
      { ok: true, value: 0 },
    );
    assert.equal(statSync(join(dataFolder, "frags", "e.m3u8")).size, 0);
  });

  test("download failures carry their texts and leave the old file", async () => {
    const cases = [
      [
        `${http.base}/status/404?token=secret#t`,
        `Ошибка HTTP: HTTP status client error (404 Not Found) for url (${http.base}/status/404)`,
      ],
      [
        `${http.base}/status/503`,
        `Ошибка HTTP: HTTP status server error (503 Service Unavailable) for url (${http.base}/status/503)`,
      ],
      ["frags/segment.ts", "Ошибка запроса: builder error: relative URL without a base"],
    ];
    writeFileSync(join(dataFolder, "frags", "old.ts"), "old");
    for (const [url, error] of cases) {
      assert.deepEqual(await app.invoke("download_file_from_url", { relativePath: "frags", filename: "old.ts", url }), {
        ok: false,
        error,
      });
    }
    assert.equal(readFileSync(join(dataFolder, "frags", "old.ts"), "utf8"), "old");
    assert.deepEqual(
      await app.invoke("download_file_from_url", { relativePath: "frags", filename: "missing/x.ts", url: `${http.base}/segment.ts` }),
      { ok: false, error: "Не удалось создать файл: No such file or directory (os error 2)" },
    );
  });
});
