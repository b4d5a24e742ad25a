'use strict';
// The events socket (/events/ws/connect) and the watch-together hub socket
// (/ws3/connect?subs=hub_KEY), both on the API hosts.
const { WebSocketServer } = require('ws');
const { iso } = require('./state');

const WATCH_FIELDS = ['is_paused', 'time', 'episode', 'anime_id', 'translation'];

class SocketServices {
  constructor(emu) {
    this.emu = emu;
    this.wss = new WebSocketServer({ noServer: true, clientTracking: false, maxPayload: 1024 * 1024 });
    this.conns = new Map(); // id -> connection record
    this.connSeq = 0;
    this.hubs = new Map(); // key -> { key, owner, members: Map(username -> member), createdMs }
    this.frames = [];
    this.frameSeq = 0;
    this.pingMs = 30000;
    this.pinger = setInterval(() => {
      for (const c of this.conns.values()) if (c.ws.readyState === 1 && !c.silent) c.ws.ping();
    }, this.pingMs);
    this.pinger.unref();
  }

  get state() {
    return this.emu.state;
  }

  record(c, direction, data) {
    this.frames.push({ seq: ++this.frameSeq, at: iso(this.state.now()), service: c.service, host: c.host, conn: c.id, username: c.username, hub: c.hub || null, direction, data });
    if (this.frames.length > 20000) this.frames.splice(0, this.frames.length - 20000);
  }

  refuse(socket, status, message) {
    const body = JSON.stringify({ status, message });
    const text = { 400: 'Bad Request', 403: 'Forbidden', 404: 'Not Found' }[status] || 'Error';
    socket.end(`HTTP/1.1 ${status} ${text}\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`);
  }

  // Returns false when the path is not a socket endpoint of ours.
  handleUpgrade(host, req, socket, head) {
    const url = new URL(req.url, 'https://127.0.0.1');
    const user = this.state.userFromAuthHeader(req.headers.authorization);
    const attempt = { at: iso(this.state.now()), host, path: url.pathname, query: url.search, headers: { ...req.headers } };
    if (url.pathname === '/events/ws/connect') {
      const tag = req.headers['velmora-from'];
      if (!user) return this.reject(attempt, socket, 403, 'Недействительный токен');
      if (!tag) return this.reject(attempt, socket, 400, 'Не указан клиент');
      return this.accept(req, socket, head, { service: 'events', host, user, tag, attempt });
    }
    if (url.pathname === '/ws3/connect') {
      const subs = (url.searchParams.get('subs') || '').split(',').filter((s) => s.startsWith('hub_') && s.length > 4);
      if (!user) return this.reject(attempt, socket, 403, 'Недействительный токен');
      if (subs.length === 0) return this.reject(attempt, socket, 400, 'Не указана комната');
      return this.accept(req, socket, head, { service: 'hub', host, user, tag: req.headers['velmora-from'] || null, hub: subs[0].slice(4), attempt });
    }
    return this.reject(attempt, socket, 404, 'Не найдено');
  }

  reject(attempt, socket, status, message) {
    this.emu.recordUpgrade({ ...attempt, status });
    this.refuse(socket, status, message);
  }

  accept(req, socket, head, info) {
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      this.emu.recordUpgrade({ ...info.attempt, status: 101 });
      const c = { id: ++this.connSeq, ws, socket, service: info.service, host: info.host, username: info.user.username, tag: info.tag, hub: info.hub, openedAt: iso(this.state.now()), headers: info.attempt.headers };
      this.conns.set(c.id, c);
      this.record(c, 'open', null);
      ws.on('message', (data, isBinary) => this.onMessage(c, data, isBinary));
      ws.on('close', (code, reason) => this.onClose(c, code, reason.toString()));
      ws.on('error', () => {});
      if (c.service === 'hub') this.joinHub(c);
    });
  }

  send(c, frame) {
    const text = typeof frame === 'string' ? frame : JSON.stringify(frame);
    if (c.ws.readyState !== 1 || c.silent) return;
    c.ws.send(text);
    this.record(c, 'out', text);
  }

  onMessage(c, data, isBinary) {
    if (c.stale) return;
    const text = isBinary ? null : data.toString('utf8');
    this.record(c, 'in', isBinary ? { binary: Buffer.from(data).toString('base64') } : text);
    if (text === null) return;
    let frame;
    try { frame = JSON.parse(text); } catch { return; }
    if (!frame || typeof frame !== 'object' || typeof frame.key !== 'string') return;
    if (c.service === 'events') {
      if (frame.key === 'send_watch_data' && frame.value && typeof frame.value === 'object') {
        this.state.setPresence(c.username, frame.value);
      }
      return;
    }
    const hub = this.hubs.get(c.hub);
    if (!hub) return;
    if (frame.key === 'send_my_data' && frame.value && typeof frame.value === 'object') {
      if (frame.value.key !== undefined && String(frame.value.key) !== c.hub) return;
      const wd = frame.value.watch_data || {};
      const m = hub.members.get(c.username);
      const next = {};
      for (const f of WATCH_FIELDS) if (wd[f] !== undefined && wd[f] !== null) next[f] = wd[f];
      m.watch_data = next;
      this.broadcastInfo(hub);
    } else if (frame.key === 'send_chat_message' && frame.value && typeof frame.value === 'object') {
      if (frame.value.hub_key !== undefined && String(frame.value.hub_key) !== c.hub) return;
      const text2 = String(frame.value.text || '').trim();
      if (text2 === '' || text2.length > 1000) return;
      const msg = { ID: `${c.hub}-${++this.state.messageSeq}`, user_name: c.username, text: text2, created_at: iso(this.state.now()) };
      hub.messages.push(msg);
      for (const other of this.hubConns(hub)) this.send(other, { key: 'hub_message', value: msg });
    }
  }

  hubConns(hub) {
    return [...this.conns.values()].filter((x) => x.service === 'hub' && x.hub === hub.key);
  }

  hubInfo(hub) {
    return { owner: hub.owner, users: [...hub.members.values()].map((m) => ({ username: m.username, watch_data: m.watch_data })) };
  }

  broadcastInfo(hub) {
    const frame = { key: 'hub_info', value: this.hubInfo(hub) };
    for (const c of this.hubConns(hub)) this.send(c, frame);
  }

  // The first member of a hub owns it; the owner's place passes to the
  // earliest remaining member when the owner's last connection closes.
  joinHub(c) {
    let hub = this.hubs.get(c.hub);
    if (!hub) {
      hub = { key: c.hub, owner: c.username, members: new Map(), messages: [], createdMs: this.state.now() };
      this.hubs.set(c.hub, hub);
    }
    if (!hub.members.has(c.username)) {
      hub.members.set(c.username, { username: c.username, joinedMs: this.state.now(), watch_data: { is_paused: true, time: 0, episode: 0, anime_id: 0, translation: '' } });
    }
    this.broadcastInfo(hub);
  }

  onClose(c, code, reason) {
    if (c.stale) return;
    this.conns.delete(c.id);
    this.record(c, 'close', { code, reason });
    if (c.service !== 'hub') return;
    const hub = this.hubs.get(c.hub);
    if (!hub) return;
    if (this.hubConns(hub).some((x) => x.username === c.username)) return;
    hub.members.delete(c.username);
    if (hub.members.size === 0) {
      this.hubs.delete(hub.key);
      return;
    }
    if (hub.owner === c.username) hub.owner = [...hub.members.values()].sort((a, b) => a.joinedMs - b.joinedMs)[0].username;
    this.broadcastInfo(hub);
  }

  select({ service, username, hub, id, host } = {}) {
    return [...this.conns.values()].filter((c) => (!service || c.service === service) && (!username || c.username === username)
      && (!host || c.host === host)
      && (!hub || c.hub === String(hub)) && (!id || c.id === Number(id)));
  }

  // failure: drop the TCP connection without a closing handshake.
  close(filter, { code = 1000, reason = '', failure = false } = {}) {
    const list = this.select(filter);
    for (const c of list) {
      if (failure) c.socket.destroy();
      else c.ws.close(code, reason);
    }
    return list.length;
  }

  // silent: the server stops reading and sending on the connection (pings go unanswered), and
  // neither hangs up nor resets it: what a dropped network or a server that forgot the
  // connection looks like from the client. Healing reads on: what the client sent meanwhile
  // (its Close, its hang-up) is taken then.
  silence(filter, silent) {
    const list = this.select(filter);
    for (const c of list) {
      c.silent = silent;
      this.record(c, silent ? 'silenced' : 'healed', null);
      if (silent) c.ws.pause();
      else c.ws.resume();
    }
    return list.length;
  }

  push(filter, text) {
    const list = this.select(filter);
    for (const c of list) this.send(c, text);
    return list.length;
  }

  describe() {
    return [...this.conns.values()].map((c) => ({ id: c.id, service: c.service, host: c.host, username: c.username, hub: c.hub || null, tag: c.tag, openedAt: c.openedAt, silent: !!c.silent }));
  }

  hubsSummary() {
    return [...this.hubs.values()].map((h) => ({ key: h.key, ...this.hubInfo(h), messages: h.messages }));
  }

  resetAll() {
    for (const c of this.conns.values()) c.stale = true;
    this.close({}, { code: 1012, reason: 'Service restart' });
    this.conns.clear();
    this.hubs.clear();
    this.frames = [];
  }

  shutdown() {
    clearInterval(this.pinger);
    for (const c of this.conns.values()) c.socket.destroy();
    this.conns.clear();
  }
}

module.exports = { SocketServices };
