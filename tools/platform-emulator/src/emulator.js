'use strict';
// The emulator: all hosts on loopback, the shared state, the request log and
// the fault switches. Start it with startEmulator(); stop it with stop().
const http = require('http');
const https = require('https');
const config = require('./config');
const certs = require('./certs');
const media = require('./media');
const { State, iso } = require('./state');
const { applyCors, answerPreflight, sendJson, sendText, sendError, readBody, HttpError } = require('./http');
const { buildApi } = require('./api');
const hosts = require('./hosts');
const { SocketServices } = require('./ws');
const { buildControl } = require('./control');

const LOG_LIMIT = 10000;

function summarizeBody(req, raw) {
  if (!raw || raw.length === 0) return null;
  const type = req.headers['content-type'] || '';
  if (/multipart\/form-data/i.test(type)) {
    const { parseMultipart } = require('./http');
    try {
      return { multipart: parseMultipart(raw, type).map((p) => ({ name: p.name, filename: p.filename, type: p.type, size: p.data.length })) };
    } catch {
      return { size: raw.length };
    }
  }
  if (/json|text|urlencoded/i.test(type) || !type) return raw.subarray(0, 65536).toString('utf8');
  return { size: raw.length };
}

class Emulator {
  constructor({ portBase = config.DEFAULT_PORT_BASE, seed = config.SEED, mediaDir = config.MEDIA_DIR, tlsDir = config.TLS_DIR, quiet = false } = {}) {
    this.ports = config.portsFor(portBase);
    this.origins = config.originsFor(this.ports);
    this.mediaDir = mediaDir;
    this.tlsDir = tlsDir;
    this.quiet = quiet;
    this.seed = seed;
    this.state = new State({ origins: this.origins, seedNumber: seed });
    this.state.update = { mode: 'none' };
    this.log = [];
    this.logSeq = 0;
    this.upgrades = [];
    this.faults = [];
    this.faultSeq = 0;
    this.waiters = new Set();
    this.keptHeld = new Set(); // removed stall rules whose held requests stay held
    this.servers = new Map();
    this.mediaStore = new hosts.MediaStore();
    this.sockets = new SocketServices(this);
    const mediaRouter = hosts.buildMedia(this.mediaStore);
    const api = buildApi();
    this.handlers = {
      site: api, resource: api, maker: api,
      alias: hosts.buildAlias(),
      web: hosts.buildWeb(),
      media: mediaRouter,
      proxy: hosts.proxyHandler(mediaRouter),
      video: hosts.videoHandler(mediaDir),
      player: hosts.buildPlayer(),
      update: hosts.buildUpdate(),
    };
    this.control = buildControl(this);
  }

  say(line) {
    if (!this.quiet) process.stdout.write(`${line}\n`);
  }

  // ---- state ----

  async reset({ seed } = {}) {
    this.state.reset(seed !== undefined ? Number(seed) : this.seed);
    this.state.update = { mode: 'none' };
    this.log = [];
    this.upgrades = [];
    this.clearFaults();
    this.sockets.resetAll();
    this.mediaStore.cache.clear();
    for (const name of this.servers.keys()) if (!this.servers.get(name).listening) await this.startHost(name);
  }

  recordUpgrade(entry) {
    this.upgrades.push({ seq: ++this.logSeq, ...entry });
    if (this.upgrades.length > LOG_LIMIT) this.upgrades.shift();
  }

  // ---- faults ----

  addFault(rule) {
    const hostsList = rule.host === '*' ? Object.keys(this.handlers) : [].concat(rule.host || []);
    for (const h of hostsList) if (!this.handlers[h]) throw new HttpError(400, `Неизвестный хост ${h}`);
    if (!['status', 'drop', 'delay', 'stall'].includes(rule.mode)) throw new HttpError(400, 'mode: status, drop, delay или stall');
    const f = {
      id: ++this.faultSeq,
      hosts: hostsList,
      mode: rule.mode,
      status: Number(rule.status) || 500,
      delayMs: Number(rule.delayMs) || 0,
      path: rule.path || null,
      match: rule.match || null,
      method: rule.method ? String(rule.method).toUpperCase() : null,
      times: rule.times === undefined || rule.times === null ? null : Number(rule.times),
      hits: 0,
    };
    this.faults.push(f);
    return f;
  }

  // `keepHeld`: the rule stops taking new requests, but what a stall rule holds stays held until
  // its client leaves, as a connection made into a network that went down stays lost when the
  // network comes back.
  removeFault(id, { keepHeld = false } = {}) {
    const gone = this.faults.find((f) => f.id === Number(id));
    if (gone && keepHeld) this.keptHeld.add(gone);
    this.faults = this.faults.filter((f) => f !== gone);
    this.releaseWaiters();
    return gone !== undefined;
  }

  clearFaults() {
    this.faults = [];
    this.keptHeld.clear();
    this.releaseWaiters();
  }

  releaseWaiters() {
    for (const w of [...this.waiters]) w();
  }

  takeFault(host, method, url) {
    for (const f of this.faults) {
      if (!f.hosts.includes(host)) continue;
      if (f.method && f.method !== method) continue;
      if (f.path && !url.pathname.startsWith(f.path)) continue;
      if (f.match && !`${url.pathname}${url.search}`.includes(f.match)) continue;
      if (f.times !== null && f.hits >= f.times) continue;
      f.hits++;
      return f;
    }
    return null;
  }

  // Waits while a stall rule is in force (until removed or the client leaves).
  stallWhile(f, req) {
    return new Promise((resolve) => {
      const done = () => {
        this.waiters.delete(check);
        resolve();
      };
      const check = () => {
        if (!this.faults.includes(f) && !this.keptHeld.has(f)) done();
      };
      this.waiters.add(check);
      req.socket.once('close', done);
    });
  }

  // ---- request handling ----

  async handle(host, req, res) {
    const started = Date.now();
    const url = new URL(req.url, `https://${config.LOOPBACK}:${this.ports[host]}`);
    const entry = { seq: ++this.logSeq, at: iso(this.state.now()), host, method: req.method, url: req.url, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: { ...req.headers }, body: null, status: null, ms: 0 };
    this.log.push(entry);
    if (this.log.length > LOG_LIMIT) this.log.shift();
    res.on('finish', () => { entry.status = res.statusCode; entry.ms = Date.now() - started; });
    res.on('close', () => { if (entry.status === null) { entry.status = 'dropped'; entry.ms = Date.now() - started; } });
    applyCors(req, res);
    if (req.method === 'OPTIONS') return answerPreflight(req, res);
    const fault = this.takeFault(host, req.method, url);
    if (fault) {
      entry.fault = fault.id;
      if (fault.mode === 'drop') { req.socket.destroy(); return undefined; }
      if (fault.mode === 'status') return sendError(res, fault.status, fault.status >= 500 ? 'Сервис временно недоступен' : 'Ошибка запроса', url.pathname);
      if (fault.mode === 'delay') await new Promise((r) => setTimeout(r, fault.delayMs));
      if (fault.mode === 'stall') await this.stallWhile(fault, req);
      if (req.socket.destroyed) return undefined;
    }
    try {
      const raw = await readBody(req);
      entry.body = summarizeBody(req, raw);
      let body;
      if (/application\/json/i.test(req.headers['content-type'] || '') && raw.length) {
        try { body = JSON.parse(raw.toString('utf8')); } catch { throw new HttpError(400, 'Неверный JSON'); }
      }
      const ctx = {
        req, res, url, raw, body, host, emulator: this, state: this.state, ports: this.ports, query: url.searchParams,
        user: this.state.userFromAuthHeader(req.headers.authorization),
        reply: { json: (s, v) => { sendJson(res, s, v); }, text: (s, t) => { sendText(res, s, t); } },
      };
      const handler = this.handlers[host];
      let result;
      if (typeof handler === 'function') {
        result = await handler(ctx);
      } else {
        const pathname = url.pathname.length > 1 ? url.pathname.replace(/\/+$/, '') : url.pathname;
        const m = handler.match(req.method, pathname);
        if (!m) throw new HttpError(404, 'Не найдено');
        if (!m.route) { res.setHeader('Allow', m.allowed.join(', ')); throw new HttpError(405, 'Метод не поддерживается'); }
        if (m.route.opts.auth && !ctx.user) throw new HttpError(403, 'Доступ запрещён: токен отсутствует, недействителен или истёк');
        result = await m.route.handler({ ...ctx, params: m.params });
      }
      if (!res.headersSent && !res.writableEnded) {
        if (result === undefined) sendError(res, 500, 'Пустой ответ', url.pathname);
        else sendJson(res, 200, result);
      }
    } catch (e) {
      if (res.headersSent) { res.destroy(); return undefined; }
      if (e instanceof HttpError) return sendError(res, e.status, e.message, url.pathname);
      console.error(`[${host}] ${req.method} ${url.pathname}:`, e);
      return sendError(res, 500, 'Внутренняя ошибка сервера', url.pathname);
    }
    return undefined;
  }

  // ---- hosts ----

  makeServer(name) {
    const sockets = new Set();
    let server;
    if (name === 'control') {
      server = http.createServer((req, res) => this.control(req, res));
    } else {
      server = https.createServer({ key: this.tls.key, cert: this.tls.cert }, (req, res) => { this.handle(name, req, res); });
      if (config.API_HOSTS.includes(name)) {
        server.on('upgrade', (req, socket, head) => this.upgrade(name, req, socket, head));
      }
    }
    server.keepAliveTimeout = 5000;
    server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
    server.on('secureConnection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
    server.on('tlsClientError', () => {});
    server.on('clientError', (err, socket) => socket.destroy());
    return { name, server, sockets, listening: false };
  }

  upgrade(host, req, socket, head) {
    socket.on('error', () => {});
    const url = new URL(req.url, 'https://127.0.0.1');
    const fault = this.takeFault(host, 'GET', url);
    if (fault && fault.mode === 'drop') { socket.destroy(); return; }
    if (fault && fault.mode === 'status') {
      this.recordUpgrade({ at: iso(this.state.now()), host, path: url.pathname, query: url.search, headers: { ...req.headers }, status: fault.status, fault: fault.id });
      this.sockets.refuse(socket, fault.status, 'Сервис временно недоступен');
      return;
    }
    const go = () => { if (!socket.destroyed) this.sockets.handleUpgrade(host, req, socket, head); };
    if (fault && fault.mode === 'delay') setTimeout(go, fault.delayMs);
    else if (fault && fault.mode === 'stall') this.stallWhile(fault, req).then(go);
    else go();
  }

  listen(entry) {
    return new Promise((resolve, reject) => {
      const onError = (e) => { entry.server.off('listening', onListening); reject(e); };
      const onListening = () => { entry.server.off('error', onError); entry.listening = true; resolve(); };
      entry.server.once('error', onError);
      entry.server.once('listening', onListening);
      entry.server.listen(this.ports[entry.name], config.LOOPBACK);
    });
  }

  async startHost(name) {
    const entry = this.servers.get(name);
    if (!entry) throw new HttpError(404, `Неизвестный хост ${name}`);
    if (entry.listening) return false;
    await this.listen(entry);
    return true;
  }

  async stopHost(name) {
    const entry = this.servers.get(name);
    if (!entry) throw new HttpError(404, `Неизвестный хост ${name}`);
    if (name === 'control') throw new HttpError(400, 'Управляющий сервер остановить нельзя');
    if (!entry.listening) return false;
    entry.listening = false;
    const closed = new Promise((resolve) => entry.server.close(() => resolve()));
    if (config.API_HOSTS.includes(name)) this.sockets.close({ host: name }, { failure: true });
    for (const s of entry.sockets) s.destroy();
    await closed;
    return true;
  }

  async start() {
    this.tls = certs.loadTls(this.tlsDir);
    await media.ensureMedia(this.mediaDir, (l) => this.say(l));
    for (const name of Object.keys(config.HOST_OFFSETS)) this.servers.set(name, this.makeServer(name));
    try {
      for (const entry of this.servers.values()) await this.listen(entry);
    } catch (e) {
      await this.stop();
      throw e;
    }
    return this;
  }

  async stop() {
    this.releaseWaiters();
    this.sockets.shutdown();
    await Promise.all([...this.servers.values()].map((entry) => new Promise((resolve) => {
      for (const s of entry.sockets) s.destroy();
      if (!entry.listening) return resolve();
      entry.listening = false;
      entry.server.close(() => resolve());
      return undefined;
    })));
  }

  addresses() {
    return {
      control: `${this.origins.control}/control`,
      apiBases: config.API_HOSTS.map((h) => `${this.origins[h]}/`),
      eventsSocket: `wss://${config.LOOPBACK}:${this.ports.site}/events/ws/connect`,
      hubSocket: `wss://${config.LOOPBACK}:${this.ports.site}/ws3/connect?subs=hub_{key}`,
      alias: this.origins.alias,
      web: this.origins.web,
      media: this.origins.media,
      imageProxy: this.origins.proxy,
      video: this.origins.video,
      player: this.origins.player,
      update: `${this.origins.update}/veriz/{target}/{arch}/manifest.json`,
      caCert: this.tls ? this.tls.caCrt : null,
    };
  }
}

async function startEmulator(opts) {
  const emu = new Emulator(opts);
  await emu.start();
  return emu;
}

module.exports = { Emulator, startEmulator };
