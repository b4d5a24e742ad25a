// The platform emulator as the end-to-end tests use it: its control API, and a running one.
import { createRequire } from "node:module";
import { repoRoot } from "./app.mjs";

export const CONTROL = "http://127.0.0.1:27800/control";

/** Calls the emulator's control API and gives the JSON answer (null for an empty one). */
export async function control(path, { method = "GET", body } = {}) {
  const reply = await fetch(`${CONTROL}${path}`, {
    method,
    headers: body ? { "content-type": "application/json" } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await reply.text();
  if (!reply.ok) throw new Error(`${method} ${path}: ${reply.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

/** A running emulator (a developer's demo) is reused; otherwise one is started in this process. */
export async function ensureEmulator() {
  try {
    await control("/health");
    return null;
  } catch {
    const require = createRequire(import.meta.url);
    const { startEmulator } = require(`${repoRoot}/tools/platform-emulator/src/emulator.js`);
    return startEmulator({ quiet: true });
  }
}
