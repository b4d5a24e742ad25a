'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { execFileSync } = require('child_process');
const https = require('https');
const { start, makeClient, request, CA } = require('./helpers');
const { tempDir } = require('../src/certs');

let env;
let c;
let dir;
before(async () => {
  env = await start(28600);
  c = makeClient(env);
  dir = tempDir('velmora-update-');
  execFileSync('minisign', ['-G', '-W', '-p', path.join(dir, 'pub.key'), '-s', path.join(dir, 'sec.key')], { stdio: 'ignore' });
  fs.writeFileSync(path.join(dir, 'velmora-1.4.0'), crypto.randomBytes(4096));
  execFileSync('minisign', ['-S', '-s', path.join(dir, 'sec.key'), '-m', path.join(dir, 'velmora-1.4.0'), '-x', path.join(dir, 'velmora-1.4.0.minisig')], { stdio: 'ignore' });
});
after(async () => { await env.emu.stop(); fs.rmSync(dir, { recursive: true, force: true }); });

const manifestUrl = () => `${env.o.update}/veriz/linux/x86_64/manifest.json`;

// Verifies a download the way the updater does: the signature text from the
// manifest against the downloaded bytes, with the test's public key.
function verifies(bytes, signatureB64) {
  const file = path.join(dir, 'downloaded');
  fs.writeFileSync(file, bytes);
  fs.writeFileSync(`${file}.minisig`, Buffer.from(signatureB64, 'base64'));
  try {
    execFileSync('minisign', ['-V', '-q', '-p', path.join(dir, 'pub.key'), '-m', file, '-x', `${file}.minisig`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

test('no update by default: 204 without a body', async () => {
  const r = await request(manifestUrl());
  assert.equal(r.status, 204);
  assert.equal(r.body.length, 0);
});

test('a newer version: manifest in the static form, artifact that verifies with the test key', async () => {
  await c.ctl('POST', '/control/update', { mode: 'update', version: '1.4.0', notes: 'Новая версия', artifactPath: path.join(dir, 'velmora-1.4.0'), signaturePath: path.join(dir, 'velmora-1.4.0.minisig') });
  const m = await request(manifestUrl());
  assert.equal(m.status, 200);
  assert.deepEqual(Object.keys(m.json), ['version', 'notes', 'pub_date', 'platforms']);
  assert.equal(m.json.version, '1.4.0');
  assert.ok(!Number.isNaN(Date.parse(m.json.pub_date)));
  const p = m.json.platforms['linux-x86_64'];
  assert.equal(p.url, `${env.o.update}/artifacts/velmora-1.4.0`);
  assert.equal(Buffer.from(p.signature, 'base64').toString('utf8'), fs.readFileSync(path.join(dir, 'velmora-1.4.0.minisig'), 'utf8'));
  const art = await request(p.url);
  assert.equal(art.status, 200);
  assert.ok(verifies(art.body, p.signature));
  const seen = await c.ctl('GET', '/control/requests?host=update');
  assert.deepEqual(seen.map((e) => e.path), ['/veriz/linux/x86_64/manifest.json', '/veriz/linux/x86_64/manifest.json', '/artifacts/velmora-1.4.0']);
});

test('bad signature: the served artifact no longer matches its signature', async () => {
  await c.ctl('POST', '/control/update', { mode: 'bad-signature', version: '1.4.0', artifactBase64: fs.readFileSync(path.join(dir, 'velmora-1.4.0')).toString('base64'), signaturePath: path.join(dir, 'velmora-1.4.0.minisig') });
  const p = (await request(manifestUrl())).json.platforms['linux-x86_64'];
  const art = await request(p.url);
  assert.equal(art.status, 200);
  assert.equal(art.body.length, 4096);
  assert.equal(verifies(art.body, p.signature), false);
});

test('cut-off: the artifact announces its whole length and ends after half of it', async () => {
  const artifact = fs.readFileSync(path.join(dir, 'velmora-1.4.0'));
  await c.ctl('POST', '/control/update', { mode: 'cut-off', version: '1.4.0', artifactPath: path.join(dir, 'velmora-1.4.0'), signaturePath: path.join(dir, 'velmora-1.4.0.minisig') });
  const p = (await request(manifestUrl())).json.platforms['linux-x86_64'];
  const got = await new Promise((resolve, reject) => {
    https.get(p.url, { ca: CA, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('error', () => {});
      res.on('close', () => resolve({ status: res.statusCode, announced: Number(res.headers['content-length']), complete: res.complete, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
  assert.equal(got.status, 200);
  assert.equal(got.announced, artifact.length);
  assert.equal(got.complete, false);
  assert.deepEqual(got.body, artifact.subarray(0, artifact.length >> 1));
});

test('a manifest given verbatim is served verbatim; the error switch answers 500', async () => {
  const manifest = { version: '2.0.0', notes: '...', pub_date: '2026-12-01T00:00:00Z', platforms: { 'linux-x86_64': { signature: 'c2ln', url: 'https://127.0.0.1:27810/artifacts/velmora-2.0.0' } } };
  await c.ctl('POST', '/control/update', { mode: 'update', manifest });
  assert.deepEqual((await request(manifestUrl())).json, manifest);
  await c.ctl('POST', '/control/update', { mode: 'error' });
  assert.equal((await request(manifestUrl())).status, 500);
  await c.ctl('POST', '/control/update', { mode: 'none' });
  assert.equal((await request(manifestUrl())).status, 204);
  assert.equal((await request(`${env.o.control}/control/update`, { method: 'POST', body: { mode: 'update', artifactPath: '/nonexistent' } })).status, 400);
});
