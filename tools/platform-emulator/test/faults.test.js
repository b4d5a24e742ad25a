'use strict';
const { test, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { start, makeClient, request, ORIGIN } = require('./helpers');

let env;
let c;
before(async () => { env = await start(28400); c = makeClient(env); });
after(() => env.emu.stop());
afterEach(() => c.ctl('DELETE', '/control/faults'));

const ask = (base, p = 'anime/ids?ids=1') => c.call('GET', p, { base });

test('one base answers 500 or 502 while the other two keep working, with CORS on the error', async () => {
  for (const status of [500, 502]) {
    await c.ctl('POST', '/control/faults', { host: 'site', mode: 'status', status });
    const r = await ask('site');
    assert.equal(r.status, status);
    assert.equal(r.headers['access-control-allow-origin'], ORIGIN);
    const pre = await request(`${env.o.site}/anime/ids?ids=1`, { method: 'OPTIONS', headers: { Origin: ORIGIN, 'Access-Control-Request-Method': 'GET' } });
    assert.equal(pre.status, 204, 'preflights still pass so that the status reaches the page');
    assert.equal((await ask('resource')).status, 200);
    assert.equal((await ask('maker')).status, 200);
    await c.ctl('DELETE', '/control/faults');
  }
});

test('dropped connections give no answer at all', async () => {
  await c.ctl('POST', '/control/faults', { host: ['site', 'resource'], mode: 'drop' });
  await assert.rejects(ask('site'), /socket hang up|ECONNRESET/);
  await assert.rejects(ask('resource'), /socket hang up|ECONNRESET/);
  assert.equal((await ask('maker')).status, 200);
  const log = await c.ctl('GET', '/control/requests?host=site&path=/anime/ids');
  assert.equal(log[log.length - 1].status, 'dropped');
});

test('rules narrow by path, method and count, and are recorded against the requests they hit', async () => {
  const rule = await c.ctl('POST', '/control/faults', { host: '*', mode: 'status', status: 503, path: '/users/me', method: 'GET', times: 2 });
  const token = (await c.login()).accessToken;
  const me = () => c.call('GET', 'users/me', { token });
  assert.deepEqual([(await me()).status, (await me()).status, (await me()).status], [503, 503, 200]);
  assert.equal((await ask('site')).status, 200, 'other paths pass');
  const hit = (await c.ctl('GET', '/control/requests?path=/users/me')).filter((e) => e.fault === rule.id);
  assert.equal(hit.length, 2);
  assert.equal((await c.ctl('GET', '/control/faults'))[0].hits, 2);
});

test('delays hold the answer of their host for the given time and leave other hosts alone', async () => {
  const rule = await c.ctl('POST', '/control/faults', { host: 'resource', mode: 'delay', delayMs: 400 });
  const t0 = Date.now();
  assert.equal((await ask('resource')).status, 200);
  assert.ok(Date.now() - t0 >= 380);
  assert.equal((await ask('site')).status, 200);
  const last = async (host) => (await c.ctl('GET', `/control/requests?host=${host}&path=/anime/ids`)).at(-1);
  assert.equal((await last('resource')).fault, rule.id);
  assert.equal((await last('site')).fault, undefined, 'the site request met no rule');
  assert.equal((await c.ctl('GET', '/control/faults'))[0].hits, 1);
});

test('a stall rule removed with its held requests kept lets new requests through while the held stay held', async () => {
  const rule = await c.ctl('POST', '/control/faults', { host: 'site', mode: 'stall', path: '/anime/ids' });
  let settled = false;
  const held = ask('site').then((r) => { settled = true; return r; });
  await new Promise((r) => setTimeout(r, 300));
  await c.ctl('DELETE', `/control/faults/${rule.id}?held=keep`);
  assert.equal((await ask('site')).status, 200, 'a new request passes');
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(settled, false, 'the held request is still held');
  await c.ctl('DELETE', '/control/faults');
  assert.equal((await held).status, 200, 'clearing the rules releases it');
});

test('a stopped API host refuses connections until started; bad rules are refused', async () => {
  await c.ctl('POST', '/control/hosts/maker/stop');
  await assert.rejects(ask('maker'), /ECONNREFUSED/);
  const hostsNow = await c.ctl('GET', '/control/hosts');
  assert.equal(hostsNow.find((h) => h.name === 'maker').listening, false);
  await c.ctl('POST', '/control/hosts/maker/start');
  assert.equal((await ask('maker')).status, 200);
  for (const bad of [{ host: 'nowhere', mode: 'drop' }, { host: 'site', mode: 'explode' }]) {
    const r = await request(`${env.o.control}/control/faults`, { method: 'POST', body: bad });
    assert.equal(r.status, 400);
  }
});

test('reset brings back the seeded state and stopped hosts', async () => {
  const token = (await c.login()).accessToken;
  await c.call('GET', 'folders/Temporary', { token });
  await c.ctl('POST', '/control/hosts/media/stop');
  await c.ctl('POST', '/control/faults', { host: 'site', mode: 'status', status: 500 });
  await c.ctl('POST', '/control/reset');
  assert.equal((await ask('site')).status, 200);
  assert.equal((await request(`${env.o.media}/media/user/demo/60`)).status, 200);
  const folders = (await c.call('GET', 'folders/my', { token: (await c.login()).accessToken })).json;
  assert.ok(!folders.some((f) => f.title === 'Temporary'));
  assert.deepEqual(await c.ctl('GET', '/control/faults'), []);
});
