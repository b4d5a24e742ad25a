'use strict';
// Shared helpers of the emulator's tests: an in-process emulator on a port
// base of the test file's own, and small https/control clients.
const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');
const { startEmulator } = require('../src/emulator');
const config = require('../src/config');

const CA = fs.readFileSync(path.join(config.TLS_DIR, 'ca.crt'));
const ORIGIN = 'velmora://localhost';
const TAG = 'desktop/win/1.3.0';

async function start(portBase) {
  const emu = await startEmulator({ portBase, quiet: true });
  const o = emu.origins;
  const api = (p) => `${o.site}/${p.replace(/^\//, '')}`;
  return { emu, o, api, ports: emu.ports };
}

// request(url, {method, headers, body (object: JSON; Buffer/string: raw), ca, agent})
function request(url, opts = {}) {
  const u = new URL(url);
  const mod = u.protocol === 'https:' ? https : http;
  const headers = { ...(opts.headers || {}) };
  let body = opts.body;
  if (body !== undefined && !Buffer.isBuffer(body) && typeof body !== 'string') {
    body = JSON.stringify(body);
    if (!Object.keys(headers).some((h) => h.toLowerCase() === 'content-type')) headers['Content-Type'] = 'application/json';
  }
  return new Promise((resolve, reject) => {
    const req = mod.request(u, { method: opts.method || 'GET', headers, ca: opts.ca === undefined ? CA : opts.ca, agent: false, servername: opts.servername }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const buf = Buffer.concat(chunks);
        const text = buf.toString('utf8');
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        resolve({ status: res.statusCode, headers: res.headers, body: buf, text, json });
      });
    });
    req.on('error', reject);
    if (opts.timeoutMs) req.setTimeout(opts.timeoutMs, () => req.destroy(new Error('timeout')));
    if (body !== undefined) req.write(body);
    req.end();
  });
}

function makeClient(env) {
  const ctl = async (method, p, body) => {
    const r = await request(`${env.o.control}${p}`, { method, body });
    if (r.status !== 200) throw new Error(`control ${method} ${p}: ${r.status} ${r.text}`);
    return r.json;
  };
  // An API call as the app makes it: client tag, bearer, JSON body.
  const call = (method, p, { token, body, base = 'site', headers = {} } = {}) => request(`${env.o[base]}/${p.replace(/^\//, '')}`, {
    method,
    body,
    headers: { 'Velmora-From': TAG, Origin: ORIGIN, ...(token ? { Authorization: `Bearer ${token}` } : {}), ...headers },
  });
  const login = async (username = 'demo', password = 'demo12345') => {
    const r = await call('POST', 'app2/auth/login', { body: { username, password } });
    if (r.status !== 200) throw new Error(`login ${username}: ${r.status}`);
    return r.json;
  };
  return { ctl, call, login };
}

module.exports = { start, request, makeClient, CA, ORIGIN, TAG };
