'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { spawn } = require('child_process');
const { request } = require('./helpers');

const BASE = 28800;

test('standalone start prints its addresses and the ready line, and stops cleanly on SIGTERM', async () => {
  const child = spawn(process.execPath, [path.join(__dirname, '..', 'src', 'main.js')], {
    env: { ...process.env, PLATFORM_EMULATOR_PORT_BASE: String(BASE) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ready line: ${out}`)), 15000);
    child.stdout.on('data', (d) => {
      out += d;
      if (/platform-emulator ready/.test(out)) { clearTimeout(timer); resolve(); }
    });
    child.on('exit', () => reject(new Error(`exited early: ${out}`)));
  });
  try {
    assert.ok(out.includes(`https://127.0.0.1:${BASE + 1}/`), out);
    assert.ok(out.includes(`http://127.0.0.1:${BASE}/control`), out);
    assert.ok(out.includes(`wss://127.0.0.1:${BASE + 1}/events/ws/connect`), out);
    // The ready line reports its start-up time; how fast that is belongs to bench/.
    assert.match(out, /platform-emulator ready \(\d+ ms\)/);
    for (const p of ['/', '/control/health']) {
      const health = await request(`http://127.0.0.1:${BASE}${p}`);
      assert.equal(health.status, 200, p);
      assert.equal(health.json.ready, true);
    }
  } finally {
    child.kill('SIGTERM');
  }
  assert.deepEqual(await exited, { code: 0, signal: null });
  assert.match(out, /platform-emulator stopping \(SIGTERM\)/);
  await assert.rejects(request(`http://127.0.0.1:${BASE}/control/health`), /ECONNREFUSED/);
});
