// A fresh jsdom page that has run one of the shell's page scripts the way the shell injects it:
// the options object in place of __VELMORA_PAGE_OPTIONS__, before the page's own scripts.
import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";

const folder = new URL("../", import.meta.url);

export function pageScriptSource(name) {
  return readFileSync(new URL(name, folder), "utf8");
}

// `prepare(window)` runs first, to give the page what the shell or WebKit would have put there.
export function runPageScript(name, options = {}, { url = "http://localhost/", prepare } = {}) {
  const { window } = new JSDOM("<!doctype html><html><body></body></html>", { url, runScripts: "outside-only" });
  if (prepare) prepare(window);
  window.eval(pageScriptSource(name).replace("__VELMORA_PAGE_OPTIONS__", JSON.stringify(options)));
  return window;
}

// WebKit's script message handler with replies: records what the page posts and answers with
// `respond(message)`.
export function fakeMessageHandler(respond = () => "onull") {
  const posted = [];
  return {
    posted,
    postMessage(message) {
      posted.push(message);
      return Promise.resolve().then(() => respond(message));
    },
  };
}

// The bridge's invoke as the other page scripts see it, recording its calls.
export function fakeIpcBridge(label = "main") {
  const calls = [];
  return {
    calls,
    install(window) {
      window.ipc_bridge = {
        invoke: (cmd, args) => {
          calls.push({ cmd, args });
          return Promise.resolve(null);
        },
        metadata: { currentWindow: { label } },
      };
    },
  };
}
