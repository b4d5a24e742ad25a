import { vi } from "vitest";

// A stand-in for the shell's injected bridge: records calls, answers from a table of handlers.
export function install_fake_bridge(handlers = {}) {
  const calls = [];
  const callbacks = new Map();
  let next_callback = 1;
  const bridge = {
    calls,
    callbacks,
    invoke: vi.fn(async (command, args) => {
      calls.push({ command, args: JSON.parse(JSON.stringify(args ?? {})) });
      const handler = handlers[command];
      if (!handler) throw `Command ${command} not found`;
      return handler(args);
    }),
    transformCallback: (fn) => {
      const id = next_callback++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    deliver: (id, message) => callbacks.get(id)?.(message),
    metadata: { currentWindow: { label: "main" } },
  };
  globalThis.ipc_bridge = bridge;
  return bridge;
}

// The JSON file commands over an in-memory folder (file name → text), answering a missing file as
// the shell does.
export function json_file_handlers(files) {
  return {
    read_json: ({ filename }) => {
      if (!files.has(filename)) throw "Файл не найден";
      return files.get(filename);
    },
    write_json: ({ filename, data }) => {
      files.set(filename, data);
      return null;
    },
  };
}

export function remove_fake_bridge() {
  delete globalThis.ipc_bridge;
}

export function clear_cookies() {
  for (const part of document.cookie.split(";")) {
    const name = part.split("=")[0].trim();
    if (name) document.cookie = `${name}=; max-age=-1`;
  }
}
