// WebKitGTK's own costs on this machine, in this run: starts build/bench/webkit_reference (a bare
// GTK + WebKitGTK page, see webkit_reference.cpp) on the current display and gives its figures:
// { bytes, roundTripMs, schemeFetchMs, pageCopyMs, jsonParseMs }.
import { execFile } from "node:child_process";
import { join } from "node:path";
import { repoRoot } from "../tests/e2e/lib/app.mjs";

export function webkitReference() {
  const program = join(repoRoot, "build", "bench", "webkit_reference");
  return new Promise((resolve, reject) => {
    execFile(program, { timeout: 120000 }, (error, stdout) => {
      if (error) return reject(error);
      const line = stdout.trim().split("\n").pop();
      try {
        resolve(JSON.parse(line));
      } catch {
        reject(new Error(`webkit_reference printed ${line}`));
      }
    });
  });
}

export const mbPerSecond = (bytes, ms) => bytes / 1e6 / (ms / 1000);
