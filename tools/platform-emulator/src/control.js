'use strict';
// Control API for tests: plain http, JSON, on 127.0.0.1 only.
const fs = require('fs');
const { Router, HttpError, sendJson, readBody } = require('./http');
const { iso } = require('./state');

function filterLog(list, q) {
  const since = Number(q.get('since') || 0);
  return list.filter((e) => e.seq > since
    && (!q.get('host') || e.host === q.get('host'))
    && (!q.get('method') || e.method === q.get('method').toUpperCase())
    && (!q.get('path') || (e.path || '').startsWith(q.get('path')))
    && (!q.get('contains') || (e.url || '').includes(q.get('contains'))));
}

function pick(obj, keys) {
  const out = {};
  for (const k of keys) if (obj && obj[k] !== undefined) out[k] = obj[k];
  return out;
}

function buildControl(emu) {
  const r = new Router();
  const st = () => emu.state;

  const health = () => ({ ready: true, ports: emu.ports, addresses: emu.addresses(), now: st().now() });
  r.add('GET', '/', health);
  r.add('GET', '/control', health);
  r.add('GET', '/control/health', health);
  r.add('POST', '/control/reset', async ({ body }) => { await emu.reset(body || {}); return { reset: true, seed: st().seedNumber }; });

  r.add('GET', '/control/clock', () => ({ now: st().now(), iso: iso(st().now()), offsetMs: st().clockOffsetMs }));
  r.add('POST', '/control/clock', ({ body = {} }) => {
    const s = st();
    if (body.now !== undefined) s.clockOffsetMs = Number(body.now) - Date.now();
    if (body.offsetMs !== undefined) s.clockOffsetMs = Number(body.offsetMs);
    if (body.advanceMs !== undefined) s.clockOffsetMs += Number(body.advanceMs);
    if (!Number.isFinite(s.clockOffsetMs)) { s.clockOffsetMs = 0; throw new HttpError(400, 'now, offsetMs или advanceMs должны быть числами'); }
    return { now: s.now(), iso: iso(s.now()), offsetMs: s.clockOffsetMs };
  });

  r.add('GET', '/control/tokens', () => ({ accessTtl: st().accessTtl, refreshTtl: st().refreshTtl }));
  r.add('POST', '/control/tokens', ({ body = {} }) => {
    const s = st();
    for (const k of ['accessTtl', 'refreshTtl']) {
      if (body[k] === undefined) continue;
      const v = Number(body[k]);
      if (!(v > 0)) throw new HttpError(400, `${k} должен быть положительным числом секунд`);
      s[k] = v;
    }
    return { accessTtl: s.accessTtl, refreshTtl: s.refreshTtl };
  });
  r.add('POST', '/control/tokens/issue', ({ body = {} }) => {
    const user = st().userNamed(String(body.username || ''));
    return st().issuePair(user);
  });
  r.add('POST', '/control/tokens/revoke', ({ body = {} }) => { st().revokeTokens(String(body.username || '')); return { revoked: true }; });

  r.add('GET', '/control/faults', () => emu.faults);
  r.add('POST', '/control/faults', ({ body = {} }) => emu.addFault(body));
  r.add('DELETE', '/control/faults', () => { emu.clearFaults(); return { cleared: true }; });
  r.add('DELETE', '/control/faults/:id', ({ params, query }) => {
    if (!emu.removeFault(params.id, { keepHeld: query.get('held') === 'keep' })) throw new HttpError(404, 'Нет такого правила');
    return { removed: true };
  });

  r.add('GET', '/control/hosts', () => [...emu.servers.values()].map((e) => ({ name: e.name, port: emu.ports[e.name], origin: emu.origins[e.name], listening: e.listening })));
  r.add('POST', '/control/hosts/:name/stop', async ({ params }) => ({ name: params.name, changed: await emu.stopHost(params.name), listening: false }));
  r.add('POST', '/control/hosts/:name/start', async ({ params }) => ({ name: params.name, changed: await emu.startHost(params.name), listening: true }));

  r.add('GET', '/control/requests', ({ query }) => filterLog(emu.log, query));
  r.add('DELETE', '/control/requests', () => { emu.log = []; emu.upgrades = []; return { cleared: true }; });
  r.add('GET', '/control/upgrades', ({ query }) => filterLog(emu.upgrades, query));
  r.add('GET', '/control/client-tags', () => {
    const counts = {};
    for (const e of emu.log) {
      const tag = e.headers['velmora-from'];
      if (tag) counts[tag] = (counts[tag] || 0) + 1;
    }
    return counts;
  });

  r.add('GET', '/control/ws/connections', () => emu.sockets.describe());
  r.add('GET', '/control/ws/frames', ({ query }) => {
    const since = Number(query.get('since') || 0);
    return emu.sockets.frames.filter((f) => f.seq > since
      && (!query.get('service') || f.service === query.get('service'))
      && (!query.get('username') || f.username === query.get('username'))
      && (!query.get('hub') || f.hub === query.get('hub'))
      && (!query.get('direction') || f.direction === query.get('direction')));
  });
  r.add('DELETE', '/control/ws/frames', () => { emu.sockets.frames = []; return { cleared: true }; });
  r.add('POST', '/control/ws/close', ({ body = {} }) => ({
    closed: emu.sockets.close(pick(body, ['service', 'username', 'hub', 'id', 'host']), { code: body.code || 1000, reason: body.reason || '', failure: !!body.failure }),
  }));
  r.add('POST', '/control/ws/silence', ({ body = {} }) => ({
    silenced: emu.sockets.silence(pick(body, ['service', 'username', 'hub', 'id', 'host']), body.silent !== false),
  }));
  r.add('POST', '/control/ws/send', ({ body = {} }) => {
    const text = body.text !== undefined ? String(body.text) : JSON.stringify(body.frame);
    if (text === undefined) throw new HttpError(400, 'Нужен text или frame');
    return { sent: emu.sockets.push(pick(body, ['service', 'username', 'hub', 'id', 'host']), text) };
  });
  r.add('GET', '/control/hubs', () => emu.sockets.hubsSummary());

  r.add('GET', '/control/mail', ({ query }) => st().mails.filter((m) => !query.get('to') || m.to === query.get('to')));
  r.add('GET', '/control/deeplinks', () => st().deepLinks);
  r.add('GET', '/control/reports', () => st().reports);
  r.add('GET', '/control/uploads', () => {
    const out = [];
    for (const [username, kinds] of st().uploads) {
      for (const [kind, u] of Object.entries(kinds)) out.push({ username, kind, type: u.type, size: u.data.length, filename: u.filename, at: u.at });
    }
    return out;
  });

  // One upload's bytes, so a test can decode what the client sent.
  r.add('GET', '/control/uploads/:username/:kind', ({ params }) => {
    const u = (st().uploads.get(params.username) || {})[params.kind];
    if (!u) throw new HttpError(404, 'Загрузки нет');
    return { username: params.username, kind: params.kind, type: u.type, size: u.data.length, filename: u.filename, at: u.at, base64: u.data.toString('base64') };
  });

  r.add('GET', '/control/users', () => [...st().users.values()].map((u) => ({ ...st().meUser(u), password: u.password })));
  r.add('POST', '/control/users', ({ body = {} }) => {
    if (typeof body.username !== 'string' || !/^[\w.-]{2,32}$/.test(body.username)) throw new HttpError(400, 'username: 2-32 символа');
    if (st().users.has(body.username)) throw new HttpError(409, 'Пользователь уже существует');
    const u = st().addUser({ username: body.username, password: String(body.password || 'velmora123'), level: Number(body.level) || 1, email: body.email || `${body.username}@velmora.test` });
    return st().meUser(u);
  });
  r.add('GET', '/control/saves', ({ query }) => st().saves.filter((s) => !query.get('username') || s.username === query.get('username'))
    .map((s) => ({ username: s.username, ...st().saveRecord(s) })));
  r.add('GET', '/control/folders', ({ query }) => {
    const name = query.get('username') || 'demo';
    return st().foldersOf(name).map((f) => ({ ...st().folderRecord(f), items: f.items.map((i) => i.anime_id) }));
  });
  r.add('GET', '/control/presence', () => [...st().presence.values()]);
  r.add('POST', '/control/presence', ({ body = {} }) => {
    st().userNamed(String(body.username || ''));
    const at = st().now() - (Number(body.secondsAgo) || 0) * 1000;
    return st().setPresence(body.username, body, at, !!body.live);
  });
  r.add('DELETE', '/control/presence/:username', ({ params }) => ({ removed: st().presence.delete(params.username) }));
  r.add('GET', '/control/connection-info', () => st().connectionInfo);
  r.add('POST', '/control/connection-info', ({ body = {} }) => {
    const ci = st().connectionInfo;
    if (body.status !== undefined) ci.status = Number(body.status);
    if (body.body !== undefined) ci.body = body.body;
    return ci;
  });
  r.add('POST', '/control/settings', ({ body = {} }) => {
    const s = st();
    if (body.presenceTtl !== undefined) s.presenceTtl = Number(body.presenceTtl);
    if (body.folderPageSize !== undefined) s.folderPageSize = Math.max(1, Number(body.folderPageSize));
    return { presenceTtl: s.presenceTtl, folderPageSize: s.folderPageSize };
  });

  r.add('GET', '/control/update', () => {
    const u = { ...st().update };
    if (u.artifact) u.artifact = { size: u.artifact.length };
    return u;
  });
  r.add('POST', '/control/update', ({ body = {} }) => {
    const modes = ['none', 'update', 'bad-signature', 'cut-off', 'error'];
    const mode = body.mode || 'update';
    if (!modes.includes(mode)) throw new HttpError(400, `mode: ${modes.join(', ')}`);
    const u = { mode, ...pick(body, ['version', 'notes', 'pub_date', 'signature', 'manifest', 'manifestPath', 'artifactPath']) };
    if (body.artifactBase64 !== undefined) u.artifact = Buffer.from(String(body.artifactBase64), 'base64');
    if (body.signaturePath) u.signature = Buffer.from(fs.readFileSync(body.signaturePath, 'utf8')).toString('base64');
    for (const k of ['manifestPath', 'artifactPath']) if (u[k] && !fs.existsSync(u[k])) throw new HttpError(400, `${k}: файл не найден`);
    st().update = u;
    return { mode, version: u.version || null };
  });

  return async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    try {
      const raw = await readBody(req);
      let body;
      if (raw.length) {
        try { body = JSON.parse(raw.toString('utf8')); } catch { throw new HttpError(400, 'Неверный JSON'); }
      }
      const pathname = url.pathname.length > 1 ? url.pathname.replace(/\/+$/, '') : url.pathname;
      const m = r.match(req.method, pathname);
      if (!m) throw new HttpError(404, 'Нет такой команды');
      if (!m.route) throw new HttpError(405, 'Метод не поддерживается');
      const result = await m.route.handler({ req, res, url, query: url.searchParams, body, params: m.params });
      sendJson(res, 200, result);
    } catch (e) {
      const status = e instanceof HttpError ? e.status : 500;
      if (!(e instanceof HttpError)) console.error('control:', e);
      sendJson(res, status, { error: e.message });
    }
  };
}

module.exports = { buildControl };
