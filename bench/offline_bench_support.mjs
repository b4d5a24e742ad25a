// Shared by the offline benchmarks: the download and loader code of the web interface bundled
// for injection into the real program's page (where it uses the real bridge and native
// commands), and a loopback HTTPS host serving a test episode with the platform emulator's
// certificate (its test CA is in the system's trust store).
import { randomBytes } from "node:crypto";
import { createServer } from "node:https";
import { readFileSync, writeFileSync, mkdtempSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { repoRoot } from "../tests/e2e/lib/app.mjs";

const webDir = join(repoRoot, "web");
const tlsDir = join(repoRoot, "tools/platform-emulator/.state/tls");

// window.offline_bench = { Hls, CachedFragmentLoader, run_download_task, add_fragment_record }
export async function offlineBundle() {
  const require = createRequire(join(webDir, "package.json"));
  const { build } = await import(require.resolve("vite"));
  const dir = mkdtempSync(join(tmpdir(), "offline-bench-"));
  const entry = join(dir, "entry.js");
  writeFileSync(
    entry,
    `import Hls from "hls.js";
     import { CachedFragmentLoader } from "${webDir}/src/downloads/CachedFragmentLoader.js";
     import { run_download_task } from "${webDir}/src/offline/download_run.js";
     import { add_fragment_record } from "${webDir}/src/downloads/fragment_records.js";
     window.offline_bench = { Hls, CachedFragmentLoader, run_download_task, add_fragment_record };`,
  );
  const host = (name, port) => JSON.stringify(process.env[name] || `127.0.0.1:${port}`);
  const output = await build({
    root: webDir,
    configFile: false,
    logLevel: "warn",
    resolve: { alias: { "hls.js": require.resolve("hls.js") } },
    define: {
      __SITE_API_HOST__: host("VELMORA_SITE_API_HOST", 27801),
      __RESOURCE_HOST__: host("VELMORA_RESOURCE_HOST", 27802),
      __MAKER_API_HOST__: host("VELMORA_MAKER_API_HOST", 27803),
      __SHORT_ALIAS_HOST__: host("VELMORA_SHORT_ALIAS_HOST", 27804),
      __WEB_ORIGIN_HOST__: host("VELMORA_WEB_ORIGIN_HOST", 27805),
      __MEDIA_HOST__: host("VELMORA_MEDIA_HOST", 27806),
      __IMAGE_PROXY_HOST__: host("VELMORA_IMAGE_PROXY_HOST", 27807),
      "process.env.NODE_ENV": JSON.stringify("production"),
    },
    build: { write: false, minify: false, lib: { entry, formats: ["iife"], name: "offline_bench_bundle" } },
  });
  const chunks = (Array.isArray(output) ? output : [output]).flatMap((o) => o.output);
  return chunks.find((c) => c.type === "chunk").code;
}

// Serves `/{name}` from `files` (name -> Buffer or string) with CORS for the app's origin.
export function startVideoHost(files) {
  const server = createServer(
    { cert: readFileSync(join(tlsDir, "server.crt")), key: readFileSync(join(tlsDir, "server.key")) },
    (request, response) => {
      const origin = request.headers.origin;
      const headers = origin ? { "access-control-allow-origin": origin, "access-control-allow-credentials": "true" } : {};
      if (request.method === "OPTIONS") {
        response.writeHead(204, { ...headers, "access-control-allow-headers": "*", "access-control-allow-methods": "GET" });
        return response.end();
      }
      const name = new URL(request.url, "https://x").pathname.slice(1);
      const body = files.get(name);
      if (body === undefined) {
        response.writeHead(404, headers);
        return response.end();
      }
      response.writeHead(200, { ...headers, "content-length": Buffer.byteLength(body) });
      response.end(body);
    },
  );
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const base = `https://127.0.0.1:${server.address().port}`;
      resolve({ base, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

// A test episode of `count` random segments of `mib` MiB each and its playlist ("ep/index.m3u8",
// naming the segments by their full address), served by a video host.
export async function startEpisodeHost(count, mib) {
  const files = new Map();
  const names = Array.from({ length: count }, (_, i) => `ep/seg_${String(i).padStart(3, "0")}.ts`);
  for (const name of names) files.set(name, randomBytes(Math.round(mib * 1024 * 1024)));
  const host = await startVideoHost(files);
  const segmentUrls = names.map((name) => `${host.base}/${name}`);
  files.set("ep/index.m3u8", ["#EXTM3U", "#EXT-X-TARGETDURATION:4", ...segmentUrls.flatMap((u) => ["#EXTINF:4.0,", u]), "#EXT-X-ENDLIST", ""].join("\r\n"));
  return { host, files, names, segmentUrls };
}

export const median = (xs) => {
  const sorted = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Sequential GETs of the given URLs from this process: the loopback transfer rate in bytes/ms.
export async function loopbackRate(urls) {
  let bytes = 0;
  const start = performance.now();
  for (const url of urls) bytes += (await (await fetch(url)).arrayBuffer()).byteLength;
  return bytes / (performance.now() - start);
}
