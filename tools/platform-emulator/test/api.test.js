'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { start, makeClient, request, ORIGIN } = require('./helpers');

let env;
let c;
let demo;
let sakura;
before(async () => {
  env = await start(28200);
  c = makeClient(env);
  demo = (await c.login()).accessToken;
  sakura = (await c.login('sakura_chan', 'velmora123')).accessToken;
});
after(() => env.emu.stop());

const get = (p, token = demo) => c.call('GET', p, { token });

test('CORS: preflight from the app origin is answered and replies echo the origin', async () => {
  const pre = await request(`${env.o.resource}/users/me`, { method: 'OPTIONS', headers: { Origin: ORIGIN, 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'authorization,velmora-from' } });
  assert.equal(pre.status, 204);
  assert.equal(pre.headers['access-control-allow-origin'], ORIGIN);
  assert.match(pre.headers['access-control-allow-headers'], /Authorization/);
  assert.match(pre.headers['access-control-allow-headers'], /Velmora-From/);
  assert.match(pre.headers['access-control-allow-methods'], /DELETE/);
  const r = await get('users/me');
  assert.equal(r.headers['access-control-allow-origin'], ORIGIN);
  const err = await get('users/me', null);
  assert.equal(err.status, 403);
  assert.equal(err.headers['access-control-allow-origin'], ORIGIN);
});

test('the three bases share one state', async () => {
  const title = 'Общая папка';
  await c.call('GET', `folders/${encodeURIComponent(title)}`, { token: demo, base: 'maker' });
  const mine = await c.call('GET', 'folders/my', { token: demo, base: 'resource' });
  assert.ok(mine.json.some((f) => f.title === title));
  await c.call('DELETE', `folders/${encodeURIComponent(title)}?truncate=false`, { token: demo, base: 'site' });
});

test('connection information follows the control switch', async () => {
  const r = await request(`${env.o.site}/i`);
  assert.equal(r.status, 200);
  assert.deepEqual([r.json.ip, r.json.country, r.json.city], ['127.0.0.1', 'RU', 'Москва']);
  await c.ctl('POST', '/control/connection-info', { body: null });
  assert.equal((await request(`${env.o.site}/i`)).text, 'null');
  await c.ctl('POST', '/control/connection-info', { status: 503, body: { ip: '127.0.0.1', country: 'DE', city: 'Берлин' } });
  assert.equal((await request(`${env.o.site}/i`)).status, 503);
  await c.ctl('POST', '/control/connection-info', { status: 200 });
  assert.equal((await request(`${env.o.site}/i`)).json.country, 'DE');
});

test('users: info, search, password change', async () => {
  const info = await get('users/info/neko-san');
  assert.equal(info.status, 200);
  assert.deepEqual(Object.keys(info.json).sort(), ['createdDate', 'id', 'level', 'username']);
  assert.equal((await get('users/info/nobody')).status, 404);
  const found = await get(`app2/users/search/${encodeURIComponent('KEN')}`);
  assert.deepEqual(found.json.content.map((u) => u.username), ['kenji']);
  for (const [password, status] of [['short', 400], ['with space 1', 400], ['newpassword1', 200]]) {
    const r = await c.call('POST', 'app2/users/update/password', { token: sakura, body: { password } });
    assert.equal(r.status, status, password);
  }
  assert.ok((await c.login('sakura_chan', 'newpassword1')).accessToken);
});

test('friends: pages of the list and of received requests, counts', async () => {
  const pages = [];
  for (const page of [0, 1, 2]) pages.push((await get(`users/friends/my?size=5&page=${page}`)).json);
  assert.deepEqual(pages.map((p) => p.content.length), [5, 5, 1]);
  assert.ok(pages.every((p) => p.count === 11));
  const names = pages.flatMap((p) => p.content.map((e) => e.target.username));
  assert.equal(new Set(names).size, 11);
  assert.ok(!Number.isNaN(Date.parse(pages[0].content[0].createdDate)));
  const all = await get('users/friends/my?size=99&page=0');
  assert.equal(all.json.content.length, 11);
  const req0 = await get('users/friends/requests/received?size=5&page=0');
  const req1 = await get('users/friends/requests/received?size=5&page=1');
  assert.equal(req0.json.length, 5);
  assert.equal(req1.json.length, 1);
  assert.ok(req0.json.every((r) => typeof r.id === 'number' && r.sender.username));
  assert.deepEqual((await get('users/friends/count/demo')).json, { friends: 11, requests: 6 });
});

test('friends: status moves through send, accept and remove', async () => {
  const status = async (token, name) => (await c.call('GET', `users/friends/status/${name}`, { token })).text;
  const tester = (await c.login('tester', 'velmora123')).accessToken;
  assert.equal(await status(demo, 'kenji'), 'friend');
  assert.equal(await status(demo, 'hikari'), 'received');
  assert.equal(await status(demo, 'shiro'), 'sended');
  assert.equal(await status(demo, 'tester'), 'none');
  // A second request before any answer also succeeds.
  assert.equal((await c.call('PUT', 'users/friends/requests/tester', { token: demo })).status, 201);
  assert.equal((await c.call('PUT', 'users/friends/requests/tester', { token: demo })).status, 200);
  assert.equal(await status(demo, 'tester'), 'sended');
  assert.equal(await status(tester, 'demo'), 'received');
  assert.equal((await c.call('PUT', 'users/friends/requests/demo', { token: tester })).status, 200);
  assert.equal(await status(demo, 'tester'), 'friend');
  assert.equal((await c.call('PUT', 'users/friends/requests/tester', { token: demo })).status, 409);
  assert.equal((await c.call('DELETE', 'users/friends/tester', { token: demo })).status, 200);
  assert.equal(await status(tester, 'demo'), 'none');
  assert.equal((await c.call('DELETE', 'users/friends/tester', { token: demo })).status, 404);
  assert.equal((await c.call('PUT', 'users/friends/requests/demo', { token: demo })).status, 400);
  assert.equal((await c.call('PUT', 'users/friends/requests/nobody', { token: demo })).status, 404);
});

test('presence: live and recent reports are listed, old ones and strangers are not', async () => {
  const r = await get('events/presense?users=sakura_chan,kenji,yuki,nobody');
  assert.deepEqual(r.json.map((p) => p.username), ['sakura_chan', 'kenji']);
  const now = Date.now() / 1000;
  const [live, older] = r.json;
  assert.ok(now - live.updated_at <= 30, 'live report is fresh');
  assert.ok(now - older.updated_at > 30 && now - older.updated_at < 300);
  for (const p of r.json) for (const k of ['anime_title', 'episode', 'translation', 'time']) assert.ok(k in p, k);
  assert.equal(live.anime_title, 'Провожающая в последний путь Фрирен');
  await c.ctl('POST', '/control/presence', { username: 'yuki', anime_id: 5114, episode: 2, translation: 'AniDUB', time: 61, secondsAgo: 400 });
  assert.equal((await get('events/presense?users=yuki')).json.length, 0);
  assert.equal((await get('events/presense?users=')).json.length, 0);
});

test('presence: moving the clock on ages a report on the clients\' clock', async () => {
  await c.ctl('POST', '/control/presence', { username: 'yuki', anime_id: 5114, episode: 2, translation: 'AniDUB', time: 61 });
  const fresh = (await get('events/presense?users=yuki')).json[0];
  assert.ok(Math.abs(Date.now() / 1000 - fresh.updated_at) < 3);
  await c.ctl('POST', '/control/clock', { advanceMs: 40000 });
  try {
    const aged = (await get('events/presense?users=yuki')).json[0];
    const age = Date.now() / 1000 - aged.updated_at;
    assert.ok(age > 38 && age < 43, `age ${age}`);
  } finally {
    await c.ctl('POST', '/control/clock', { offsetMs: 0 });
  }
});

test('catalogue: ids keep the asked order, filter honours every parameter, search matches titles', async () => {
  const ids = await get('anime/ids?ids=1,5114,999999,1');
  assert.deepEqual(ids.json.map((a) => a.id), [1, 5114]);
  const a = ids.json[1];
  for (const k of ['titles', 'poster', 'horizontal_poster', 'uhd', 'score', 'rating', 'status', 'banned', 'genres', 'season', 'description']) assert.ok(k in a, k);
  assert.match(a.description, /\[b\].+\[\/b\]/);
  assert.match(a.description, /\[\[.+\]\]/);
  const cases = [
    ['size=15&page=0&uhd=true', (x) => x.uhd],
    ['size=15&page=0&score_start=7&status=ongoing&kind=tv', (x) => x.score >= 7 && x.status === 'ongoing' && x.kind === 'tv'],
    ['size=15&page=0&score_start=9', (x) => x.score >= 9],
    ['page=0&size=15&score_start=1&score_end=5', (x) => x.score >= 1 && x.score <= 5],
    [`page=0&size=15&genres=${encodeURIComponent('Комедия,Школа')}`, (x) => ['Комедия', 'Школа'].every((g) => x.genres.some((y) => y.name === g))],
    ['page=0&size=15&episodes_start=1&episodes_end=13', (x) => (x.episodes || x.episodes_aired) <= 13],
    ['page=0&size=15&status=anons', (x) => x.status === 'anons'],
    ['page=0&size=15&kind=movie', (x) => x.kind === 'movie'],
  ];
  for (const [q, pred] of cases) {
    const r = await get(`anime/filter?${q}`);
    assert.equal(r.status, 200, q);
    assert.ok(r.json.length > 0 && r.json.length <= 15, `${q}: ${r.json.length}`);
    assert.ok(r.json.every(pred), q);
    const all = env.emu.state.catalogue.filter(pred);
    assert.equal(r.json.length, Math.min(15, all.length), q);
  }
  const p0 = (await get('anime/filter?page=0&size=15')).json;
  const p3 = (await get('anime/filter?page=3&size=15')).json;
  assert.equal(p0.length, 15);
  assert.equal(p3.length, env.emu.state.catalogue.length - 45);
  assert.equal((await get('anime/filter?page=x&size=15')).status, 400);
  const s = await get(`anime/search?keyword=${encodeURIComponent('алхимик')}&limit=10&page=0`);
  assert.deepEqual(s.json.map((x) => x.id), [5114]);
  assert.ok((await get(`anime/search?keyword=${encodeURIComponent('ТИТАНОВ')}&limit=10&page=0`)).json.some((x) => x.id === 16498));
  assert.equal((await get('anime/search?keyword=a&limit=3&page=0')).json.length, 3);
  assert.ok(env.emu.state.catalogue.length >= 40);
  assert.ok(env.emu.state.catalogue.some((x) => x.banned));
});

test('episodes and translations', async () => {
  const list = (await get('episodes/anime/5114')).json;
  assert.equal(list.length, 64);
  const e = list[0];
  assert.deepEqual([e.anime_id, e.number], [5114, 1]);
  assert.ok(e.ID);
  assert.ok(e.translations.every((t) => t.title && t.note && Array.isArray(t.quals)));
  assert.ok(e.translations.some((t) => t.note === 'subtitles'));
  assert.equal((await get('episodes/anime/59027')).json.length, 0, 'an announced title has no episodes');
  assert.equal((await get('episodes/anime/424242')).status, 404);
  assert.equal((await get('episodes/anime/5114/external')).json.length, 64);
});

test('saves: save, then per anime, recently, history and popular', async () => {
  const t = (await c.login('tester', 'velmora123')).accessToken;
  const save = (body) => c.call('POST', 'episodes/saves/save', { token: t, body });
  assert.equal((await save({ anime_id: 1, number: 2, translation: 'AniDUB', time: 100, duration: 1440 })).status, 200);
  assert.equal((await save({ anime_id: 5114, number: 3, translation: 'AniDUB', time: 754, duration: 1420 })).status, 200);
  const again = await save({ anime_id: 1, number: 2, translation: 'AniDUB', time: 130, duration: 1440 });
  assert.equal(again.json.time, 130);
  for (const bad of [{ anime_id: 1, number: 0, translation: 'AniDUB', time: 1, duration: 1 }, { anime_id: 1, number: 2, translation: 'AniDUB', time: -1, duration: 1 }, { anime_id: 1, number: 2, time: 1, duration: 1 }]) {
    assert.equal((await save(bad)).status, 400, JSON.stringify(bad));
  }
  assert.equal((await save({ anime_id: 424242, number: 1, translation: 'AniDUB', time: 1, duration: 1 })).status, 404);
  const perAnime = (await c.call('GET', 'episodes/saves/anime/1?size=1', { token: t })).json;
  assert.equal(perAnime.length, 1);
  assert.deepEqual([perAnime[0].episode.anime_id, perAnime[0].episode.number, perAnime[0].time], [1, 2, 130]);
  assert.deepEqual((await c.call('GET', 'episodes/saves/recently', { token: t })).json.slice(0, 2), [1, 5114]);
  const history = (await c.call('GET', 'episodes/saves/history', { token: t })).json;
  assert.deepEqual(history.slice(0, 2).map((h) => [h.anime_id, h.episode.number, h.translation]), [[1, 2, 'AniDUB'], [5114, 3, 'AniDUB']]);
  assert.ok(history.every((h) => h.ID && typeof h.duration === 'number'));
  const popular = (await c.call('GET', 'episodes/saves/popular?days=7')).json;
  assert.ok(popular.length > 0 && popular.every((id) => typeof id === 'number'));
  assert.equal(popular[0], 52991);
  assert.equal((await c.call('GET', 'episodes/saves/history')).status, 403);
});

test('folders: listed, created on first use, paged, filed, renamed, emptied and deleted', async () => {
  const t = (await c.login('neko-san', 'velmora123')).accessToken;
  const call = (m, p) => c.call(m, p, { token: t });
  assert.deepEqual((await call('GET', 'folders/my')).json, []);
  const title = 'Смотреть? Позже';
  const seg = encodeURIComponent(title);
  const created = await call('GET', `folders/${seg}`);
  assert.equal(created.status, 201);
  assert.equal(created.json.title, title);
  assert.equal((await call('GET', `folders/${seg}`)).status, 200);
  const ids = env.emu.state.catalogue.slice(0, 25).map((a) => a.id);
  for (const id of ids) assert.equal((await call('PUT', `folders/${seg}/items/${id}`)).status, 200);
  await call('PUT', `folders/${seg}/items/${ids[0]}`);
  const pages = [];
  for (const p of [0, 1, 2, 3]) pages.push((await call('GET', `folders/${seg}/items?page=${p}`)).json);
  assert.deepEqual(pages.map((p) => p.items.length), [10, 10, 5, 0]);
  assert.ok(pages.every((p) => p.count === 25));
  assert.equal(new Set(pages.flatMap((p) => p.items.map((i) => i.anime.id))).size, 25);
  assert.deepEqual((await call('GET', `folders/anime/${ids[3]}`)).json.map((f) => f.title), [title]);
  assert.equal((await call('DELETE', `folders/${seg}/items/${ids[3]}`)).status, 200);
  assert.deepEqual((await call('GET', `folders/anime/${ids[3]}`)).json, []);
  assert.equal((await call('PUT', `folders/${seg}/items/424242`)).status, 404);
  assert.equal((await call('PUT', 'folders/nope/items/1')).status, 404);
  await call('GET', 'folders/Other');
  assert.equal((await call('PUT', `folders/${seg}/Other`)).status, 409);
  assert.equal((await call('PUT', `folders/${seg}/${encodeURIComponent('Новое имя')}`)).status, 200);
  assert.equal((await call('GET', `folders/${encodeURIComponent('Новое имя')}/items?page=0`)).json.count, 24);
  assert.equal((await call('DELETE', `folders/${encodeURIComponent('Новое имя')}?truncate=true`)).status, 200);
  assert.equal((await call('GET', `folders/${encodeURIComponent('Новое имя')}/items?page=0`)).json.count, 0);
  assert.equal((await call('DELETE', `folders/${encodeURIComponent('Новое имя')}?truncate=false`)).status, 200);
  assert.deepEqual((await call('GET', 'folders/my')).json.map((f) => f.title), ['Other']);
  const demoFolders = (await get('folders/my')).json;
  assert.ok(demoFolders.some((f) => f.title === 'Отслеживаемое'));
  assert.equal((await get(`folders/${encodeURIComponent('Буду смотреть')}/items?page=2`)).json.items.length, 5);
});

test('skips, reports and the media upload', async () => {
  const skips = (await get('skips/find/5114/1')).json;
  assert.ok(skips.length >= 2);
  for (const s of skips) for (const k of ['id', 'from', 'to', 'momentType', 'translation', 'moderated']) assert.ok(k in s, k);
  assert.ok(skips.some((s) => s.moderated) && skips.some((s) => !s.moderated));
  assert.deepEqual((await get('skips/find/424242/1')).json, []);
  const rep = await c.call('POST', 'reports/catch/', { body: { classification: 'v3_get_sources;', error: 'velmora; boom' } });
  assert.equal(rep.status, 201);
  assert.equal((await c.ctl('GET', '/control/reports')).pop().error, 'velmora; boom');

  const png = Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108020000009077' + '53de0000000c4944415408d763f8cfc0000003010100c9fe92ef0000000049454e44ae426082', 'hex');
  const form = (field, data, type) => {
    const b = '----velmoraTest';
    return {
      headers: { 'Content-Type': `multipart/form-data; boundary=${b}` },
      body: Buffer.concat([Buffer.from(`--${b}\r\nContent-Disposition: form-data; name="${field}"; filename="a.png"\r\nContent-Type: ${type}\r\n\r\n`), data, Buffer.from(`\r\n--${b}--\r\n`)]),
    };
  };
  const ok = form('upload', png, 'image/png');
  assert.equal((await c.call('POST', 'media/a/upload/avatar', { token: demo, ...ok })).status, 200);
  const avatar = await request(`${env.o.media}/media/user/demo/60`, { headers: { Origin: ORIGIN } });
  assert.deepEqual(avatar.body, png);
  assert.equal(avatar.headers['access-control-allow-origin'], ORIGIN);
  const cases = [
    ['media/a/upload/avatar', form('other', png, 'image/png'), demo, 400],
    ['media/a/upload/banner', form('upload', Buffer.from('not an image'), 'text/plain'), demo, 415],
    ['media/a/upload/poster', ok, demo, 404],
    ['media/a/upload/banner', ok, null, 403],
  ];
  for (const [p, f, token, status] of cases) assert.equal((await c.call('POST', p, { token, ...f })).status, status, p);
  const bytes = await c.ctl('GET', '/control/uploads/demo/avatar');
  assert.deepEqual(Buffer.from(bytes.base64, 'base64'), png);
  assert.equal(bytes.type, 'image/png');
  const uploads = await c.ctl('GET', '/control/uploads');
  assert.deepEqual(uploads.map((u) => [u.username, u.kind, u.type]), [['demo', 'avatar', 'image/png']]);
});

test('media host and image proxy serve images for anonymous cross-origin use', async () => {
  const anime = env.emu.state.anime(5114);
  for (const url of [anime.poster, anime.horizontal_poster, `${env.o.media}/media/userbanner/kenji`, `${env.o.media}/media/user/${encodeURIComponent('neko-san')}/60`]) {
    const r = await request(url, { headers: { Origin: ORIGIN } });
    assert.equal(r.status, 200, url);
    assert.equal(r.headers['content-type'], 'image/png');
    assert.equal(r.body.readUInt32BE(0), 0x89504e47);
    assert.equal(r.headers['access-control-allow-origin'], ORIGIN);
  }
  const proxied = await request(`${env.o.proxy}/${anime.poster.replace('https://', '')}`, { headers: { Origin: ORIGIN } });
  assert.equal(proxied.status, 200);
  assert.deepEqual(proxied.body, (await request(anime.poster)).body);
  assert.equal(proxied.headers['access-control-allow-origin'], ORIGIN);
  assert.equal((await request(`${env.o.proxy}/example.com/a.png`)).status, 502);
  assert.equal((await request(`${env.o.media}/media/poster/424242.png`)).status, 404);
});

test('short alias host: anime pages and watch-together invites', async () => {
  const a = await request(`${env.o.alias}/anime/5114`);
  assert.equal(a.status, 200);
  assert.ok(a.text.includes('Стальной алхимик: Братство'));
  assert.ok(a.text.includes('velm://anime?id=5114'));
  assert.ok(!/\[b\]|\[\[/.test(a.text), 'markup is stripped');
  const inv = await request(`${env.o.alias}/watch_together/5114?hub=${encodeURIComponent('1765860000000')}`);
  assert.equal(inv.status, 200);
  assert.match(inv.text, /<span id="hub">1765860000000<\/span>/);
  assert.equal((await request(`${env.o.alias}/anime/424242`)).status, 404);
});
