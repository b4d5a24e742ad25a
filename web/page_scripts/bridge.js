// The page side of the bridge, run at document start in our own top-level page. The shell puts
// the options object in place of the name on the last line. The run's secret lives in this
// closure and nowhere else: a frame of another origin can reach the same message handler, but
// cannot know the secret, so its messages are refused.
((options) => {
  const { origin, secret, label } = options;
  if (window.top !== window || location.origin !== origin) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[options.handler];
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const callbacks = new Map();
  const randomId = () => {
    const words = new Uint32Array(2);
    crypto.getRandomValues(words);
    return words[0] * 2097152 + (words[1] & 2097151);
  };
  function transformCallback(callback, once = false) {
    let id = randomId();
    while (callbacks.has(id)) id = randomId();
    callbacks.set(id, { callback, once });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  Object.defineProperty(window, "__velmora_deliver", {
    value: (id, message) => {
      const entry = callbacks.get(id);
      if (!entry) return;
      if (entry.once) callbacks.delete(id);
      if (typeof entry.callback === "function") entry.callback(message);
    },
    enumerable: false, configurable: false, writable: false,
  });
  // A call crosses as one text, "<secret>\n<arguments as JSON>\n<command>" (JSON.stringify writes
  // no raw line break, so the command, last, may hold any character); bytes go as numbers.
  const head = secret + "\n";
  const callText = (cmd, argsText) => head + argsText + "\n" + cmd;
  // read_local_file's fast path, for every caller: the web process reader (src/web_extension/)
  // copies a file of the data folder straight into a Uint8Array. It exists only in our top-level
  // page and reads only what the command would; for anything else (a refused path, a missing
  // file, a pipe, a very large file) it gives null, and the command answers with its own bytes
  // or error text. Looked up at each call: a reload defines it anew.
  const LOCAL_FILE_READER = "__velmora_read_local_file";
  const readDirectly = (args) => {
    const reader = window[LOCAL_FILE_READER];
    if (typeof reader !== "function" || typeof args?.path !== "string") return null;
    try {
      const bytes = reader(args.path);
      return bytes instanceof Uint8Array ? bytes : null;
    } catch {
      return null;  // the command still answers
    }
  };
  // The reply is one text too: "o" and the value's JSON, "e" and the error's, "b" and a token.
  const settle = (cmd, reply) => {
    if (typeof reply !== "string" || reply === "") throw "invalid reply";
    const kind = reply[0];
    if (kind === "o") return JSON.parse(reply.slice(1));
    if (kind === "e") throw JSON.parse(reply.slice(1));
    if (kind !== "b") throw "invalid reply";
    return fetch(origin + "/__bytes/" + reply.slice(1)).then((answer) => {
      if (!answer.ok) throw "the result of " + cmd + " is no longer available";
      return answer.arrayBuffer().then((buffer) => new Uint8Array(buffer));
    });
  };
  // Not an async function: the caller gets the message's own promise, chained once to read the
  // reply, without an async function's promise and resumption around it; whatever throws before
  // the message is posted still rejects.
  function invoke(cmd, args, _options) {
    try {
      if (cmd === "read_local_file") {
        const bytes = readDirectly(args);
        if (bytes) return Promise.resolve(bytes);
      }
      const bytes = args instanceof ArrayBuffer ? new Uint8Array(args)
        : ArrayBuffer.isView(args) ? new Uint8Array(args.buffer, args.byteOffset, args.byteLength) : null;
      const message = bytes ? { secret, cmd, bytes: Array.from(bytes) }
        : callText(cmd, args === undefined ? "{}" : JSON.stringify(args));
      return post(message).then((reply) => settle(cmd, reply));
    } catch (error) {
      return Promise.reject(error);
    }
  }
  // document.cookie does nothing on a custom-scheme origin, so the page's cookies live here,
  // seeded from the shell's per-user store and written back to it on every change.
  const { cookieCommand } = options;
  const jar = new Map(Object.entries(options.cookies));
  const dropExpired = () => {
    const now = Date.now();
    for (const [name, cookie] of jar) if (cookie.expires !== null && cookie.expires <= now) jar.delete(name);
  };
  const persistCookies = () => {
    dropExpired();
    post(callText(cookieCommand, JSON.stringify(Object.fromEntries(jar)))).catch(() => {});
  };
  Object.defineProperty(Document.prototype, "cookie", {
    configurable: true, enumerable: true,
    get() {
      dropExpired();
      return Array.from(jar, ([name, c]) => (name === "" ? c.value : name + "=" + c.value)).join("; ");
    },
    set(text) {
      const [pair, ...attributes] = String(text).split(";");
      const eq = pair.indexOf("=");
      const name = eq < 0 ? "" : pair.slice(0, eq).trim();
      const value = eq < 0 ? pair.trim() : pair.slice(eq + 1).trim();
      let expires = null, maxAgeSeen = false;
      for (const attribute of attributes) {
        const at = attribute.indexOf("=");
        const key = (at < 0 ? attribute : attribute.slice(0, at)).trim().toLowerCase();
        const val = at < 0 ? "" : attribute.slice(at + 1).trim();
        if (key === "max-age" && /^-?\d+$/.test(val)) {
          maxAgeSeen = true;
          expires = Date.now() + Number(val) * 1000;
        } else if (key === "expires" && !maxAgeSeen) {
          const when = Date.parse(val);
          if (!Number.isNaN(when)) expires = when;
        }
      }
      if (expires !== null && expires <= Date.now()) jar.delete(name);
      else jar.set(name, { value, expires });
      persistCookies();
    },
  });
  Object.defineProperty(window, "ipc_bridge", {
    value: Object.freeze({
      invoke, transformCallback, unregisterCallback,
      metadata: Object.freeze({ currentWindow: Object.freeze({ label }),
        currentWebview: Object.freeze({ windowLabel: label, label }) }),
    }),
    enumerable: true, configurable: false, writable: false,
  });
})(__VELMORA_PAGE_OPTIONS__);
