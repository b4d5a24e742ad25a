'use strict';
// The hosts beside the API: web origin, short alias host, media host, image
// proxy, video host, outside player and update server.
const fs = require('fs');
const path = require('path');
const config = require('./config');
const { Router, HttpError, sendBuffer, sendFile, sendText, sendJson } = require('./http');
const { gradientImage, avatarImage } = require('./png');
const media = require('./media');

function esc(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
}

function page(title, body, extraHead = '') {
  return `<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>${esc(title)}</title>
<style>body{font-family:sans-serif;background:#171717;color:#eee;margin:0;padding:40px;display:flex;flex-direction:column;align-items:center;gap:14px}
a{color:#ffd2d7}input,button{font-size:16px;padding:8px 12px;border-radius:8px;border:1px solid #444;background:#222;color:#eee}
button{background:#ffd2d7;color:#000;cursor:pointer}form{display:flex;flex-direction:column;gap:10px;width:300px}.err{color:crimson}
.code{font-size:32px;letter-spacing:6px;font-weight:700}</style>${extraHead}</head>
<body>${body}</body></html>`;
}

function html(res, status, text, headers = {}) {
  const body = Buffer.from(text);
  res.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': body.length, ...headers });
  res.end(body);
}

// ---- web origin ----
function signInForm(error = '') {
  return page('Вход — Velmora', `<h1>Вход в Velmora</h1>
<p>Авторизуйтесь, чтобы вернуться в приложение.</p>
${error ? `<p class="err">${esc(error)}</p>` : ''}
<form method="post" action="/auth/goapp">
<input name="username" placeholder="Имя пользователя или почта" autocomplete="username">
<input name="password" type="password" placeholder="Пароль" autocomplete="current-password">
<button type="submit">Войти и вернуться в приложение</button>
</form>`);
}

function buildWeb() {
  const r = new Router();
  r.add('GET', '/', ({ res }) => html(res, 200, page('Velmora', '<h1>Velmora</h1><p>Смотри аниме в 4К качестве вместе с друзьями.</p><p><a href="/auth/goapp">Войти</a></p>')));
  r.add('GET', '/auth/goapp', ({ res }) => html(res, 200, signInForm()));
  r.add('POST', '/auth/goapp', ({ res, raw, state }) => {
    const form = new URLSearchParams(raw.toString('utf8'));
    const login = (form.get('username') || '').trim();
    const user = state.users.get(login) || [...state.users.values()].find((u) => u.email && u.email.toLowerCase() === login.toLowerCase());
    if (!user || user.password !== (form.get('password') || '')) {
      return html(res, 401, signInForm('Неверное имя пользователя или пароль'));
    }
    const t = state.issuePair(user);
    const link = `velm://auth?access=${encodeURIComponent(t.accessToken)}&refresh=${encodeURIComponent(t.refreshToken)}`;
    state.deepLinks.push({ url: link, username: user.username, at: new Date(state.now()).toISOString() });
    return html(res, 302, page('Возвращаемся в приложение', `<h1>Готово!</h1><p>Возвращаемся в приложение…</p>
<p><a id="open" href="${esc(link)}">Открыть приложение</a></p>`), { Location: link });
  });
  r.add('GET', '/auth/email', ({ res, query }) => {
    const code = query.get('code') || '';
    return html(res, 200, page('Код для входа — Velmora', code
      ? `<h1>Код для входа</h1><p>Введите этот код в приложении:</p><p class="code" id="code">${esc(code)}</p>`
      : '<h1>Код для входа</h1><p class="err">Ссылка неполная: в ней нет кода.</p>'));
  });
  return r;
}

// ---- short alias host ----
function buildAlias() {
  const r = new Router();
  r.add('GET', '/', ({ res }) => html(res, 200, page('Velmora', '<h1>Velmora</h1>')));
  r.add('GET', '/anime/:id', ({ res, params, state }) => {
    const a = state.anime(params.id);
    if (!a) return html(res, 404, page('Не найдено', '<h1>Аниме не найдено</h1>'));
    return html(res, 200, page(a.titles.russian, `<h1 id="title">${esc(a.titles.russian)}</h1>
<img src="${esc(a.poster)}" width="200" alt="poster"><p>${esc(a.description.replace(/\[\[([^\]]*)\]\]/g, '$1').replace(/\[[^\]]*\]/g, ''))}</p>
<p><a href="velm://anime?id=${a.id}">Открыть в приложении</a></p>`));
  });
  r.add('GET', '/watch_together/:id', ({ res, params, query, state }) => {
    const a = state.anime(params.id);
    const hub = query.get('hub') || '';
    return html(res, a ? 200 : 404, page('Совместный просмотр', `<h1>Совместный просмотр</h1>
<p id="anime">${a ? esc(a.titles.russian) : 'Аниме не найдено'}</p><p>Комната: <span id="hub">${esc(hub)}</span></p>
<p>Вставьте эту ссылку в приложении: «Войти в совместный просмотр».</p>`));
  });
  return r;
}

// ---- media host ----
class MediaStore {
  constructor() {
    this.cache = new Map();
  }

  generated(key, make) {
    if (!this.cache.has(key)) this.cache.set(key, make());
    return this.cache.get(key);
  }
}

function buildMedia(store) {
  const r = new Router();
  const png = (req, res, buf) => sendBuffer(req, res, buf, 'image/png');
  r.add('GET', '/media/user/:name/:size', ({ req, res, params, state }) => {
    const up = (state.uploads.get(params.name) || {}).avatar;
    if (up) return sendBuffer(req, res, up.data, up.type, { 'Cache-Control': 'no-cache' });
    const size = Math.min(512, Math.max(16, Number(params.size) || 60));
    const known = state.users.has(params.name);
    // User images may change with an upload: revalidate on every load.
    return sendBuffer(req, res, store.generated(`avatar:${known ? params.name : ''}:${size}`, () => avatarImage(known ? params.name : 'default', size)), 'image/png', { 'Cache-Control': 'no-cache' });
  });
  r.add('GET', '/media/userbanner/:name', ({ req, res, params, state }) => {
    const up = (state.uploads.get(params.name) || {}).banner;
    if (up) return sendBuffer(req, res, up.data, up.type, { 'Cache-Control': 'no-cache' });
    return sendBuffer(req, res, store.generated(`banner:${params.name}`, () => gradientImage(`banner-${params.name}`, 1200, 300)), 'image/png', { 'Cache-Control': 'no-cache' });
  });
  r.add('GET', '/media/poster/:file', ({ req, res, params, state }) => {
    const m = /^(\d+)\.png$/.exec(params.file);
    if (!m || !state.anime(m[1])) throw new HttpError(404, 'Изображение не найдено');
    return png(req, res, store.generated(`poster:${m[1]}`, () => gradientImage(`poster-${m[1]}`, 300, 400)));
  });
  r.add('GET', '/media/poster/:id/horizontal.png', ({ req, res, params, state }) => {
    if (!state.anime(params.id)) throw new HttpError(404, 'Изображение не найдено');
    return png(req, res, store.generated(`hposter:${params.id}`, () => gradientImage(`poster-${params.id}`, 640, 360)));
  });
  return r;
}

// ---- image proxy: "/" + an image URL without its scheme ----
function proxyHandler(mediaRouter) {
  return async (ctx) => {
    const rest = ctx.url.pathname.replace(/^\/+/, '');
    const slash = rest.indexOf('/');
    const hostPart = slash === -1 ? rest : rest.slice(0, slash);
    const target = slash === -1 ? '/' : rest.slice(slash);
    const mediaHosts = [`127.0.0.1:${ctx.ports.media}`, `localhost:${ctx.ports.media}`];
    if (!mediaHosts.includes(hostPart)) throw new HttpError(502, 'Источник изображения недоступен');
    const m = mediaRouter.match(ctx.req.method, target);
    if (!m || !m.route) throw new HttpError(404, 'Изображение не найдено');
    return m.route.handler({ ...ctx, params: m.params });
  };
}

// ---- video host ----
const PREFIXES = '(?:/(alt|kodik|animix))?';
const HLS_RE = new RegExp(`^${PREFIXES}/hls/(\\d+)/(\\d+)/(\\d+)/(index\\.m3u8|seg_(\\d{3})\\.ts)$`);
const MASTER_RE = new RegExp(`^${PREFIXES}/hls/(\\d+)/(\\d+)/master\\.m3u8$`);
const MP4_RE = new RegExp(`^${PREFIXES}/mp4/(\\d+)/(\\d+)/(\\d+)\\.mp4$`);

function videoHandler(mediaDir) {
  return async ({ req, res, url, state }) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') throw new HttpError(405, 'Метод не поддерживается');
    const p = url.pathname;
    let m = HLS_RE.exec(p);
    if (m) {
      state.episode(m[2], m[3]);
      const q = media.renditionFor(m[4]);
      const dir = path.join(mediaDir, 'hls', String(q));
      if (m[5] === 'index.m3u8') {
        let text;
        try { text = fs.readFileSync(path.join(dir, 'index.m3u8'), 'utf8'); } catch { throw new HttpError(503, 'Видео ещё готовится'); }
        const base = `${state.origins.video}${p.slice(0, p.lastIndexOf('/'))}`;
        const out = text.split('\n').map((line) => (line && !line.startsWith('#') ? `${base}/${line.trim()}` : line)).join('\n');
        return sendText(res, 200, out, 'application/vnd.apple.mpegurl');
      }
      return sendFile(req, res, path.join(dir, `seg_${m[6]}.ts`), 'video/mp2t');
    }
    m = MASTER_RE.exec(p);
    if (m) {
      state.episode(m[2], m[3]);
      const pre = m[1] ? `/${m[1]}` : '';
      const bw = { 360: 600000, 720: 1500000, 1080: 2800000 };
      const res2 = { 360: '640x360', 720: '1280x720', 1080: '1920x1080' };
      const lines = ['#EXTM3U'];
      for (const q of media.HLS_QUALITIES) {
        lines.push(`#EXT-X-STREAM-INF:BANDWIDTH=${bw[q]},RESOLUTION=${res2[q]},CODECS="avc1.4d401f,mp4a.40.2"`);
        lines.push(`${state.origins.video}${pre}/hls/${m[2]}/${m[3]}/${q}/index.m3u8`);
      }
      return sendText(res, 200, `${lines.join('\n')}\n`, 'application/vnd.apple.mpegurl');
    }
    m = MP4_RE.exec(p);
    if (m) {
      state.episode(m[2], m[3]);
      return sendFile(req, res, path.join(mediaDir, 'mp4', `${media.MP4_QUALITIES[0]}.mp4`), 'video/mp4');
    }
    throw new HttpError(404, 'Видео не найдено');
  };
}

// ---- outside player page ----
function playerPage(state, anime, episodeNo, translationTitle) {
  const episodes = state.episodes(anime.id) || [];
  const current = episodes.find((e) => e.number === episodeNo) || episodes[0];
  const translations = current ? current.translations : [];
  const tr = translations.find((t) => t.title === translationTitle) || translations[0] || { id: 0, title: 'Русский' };
  const src = `${state.origins.video}/kodik/mp4/${anime.id}/${current ? current.number : 1}/480.mp4`;
  const cfg = { anime_id: anime.id, episode: current ? current.number : 1, translation: { id: tr.id, title: tr.title }, episodes: episodes.slice(0, 50).map((e) => e.number), translations: translations.map((t) => ({ id: t.id, title: t.title })) };
  return `<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>${esc(anime.titles.russian)} — плеер</title>
<style>html,body{margin:0;height:100%;background:#000;color:#ddd;font-family:sans-serif}video{width:100%;height:calc(100% - 44px);background:#000}
#bar{height:44px;display:flex;gap:6px;align-items:center;overflow-x:auto;padding:0 8px}#bar button{background:#333;color:#eee;border:0;border-radius:4px;padding:6px 10px;cursor:pointer}#bar button.on{background:#ffd2d7;color:#000}</style></head>
<body><video id="video" src="${esc(src)}" controls autoplay playsinline crossorigin="anonymous"></video><div id="bar"></div>
<script>
const cfg = ${JSON.stringify(cfg).replace(/</g, '\\u003c')};
const video = document.getElementById('video');
const bar = document.getElementById('bar');
function post(key, value) { window.parent.postMessage({ key: key, value: value }, '*'); }
function announce() { post('kodik_player_current_episode', { episode: cfg.episode, season: 1, translation: cfg.translation }); }
function srcFor(n) { return video.src.replace(/\\/mp4\\/(\\d+)\\/(\\d+)\\//, '/mp4/$1/' + n + '/'); }
function choose(n) { cfg.episode = n; video.src = srcFor(n); video.play().catch(function () {}); draw(); announce(); }
function chooseTranslation(t) { cfg.translation = t; draw(); announce(); }
function draw() {
  bar.innerHTML = '';
  cfg.translations.forEach(function (t) { const b = document.createElement('button'); b.textContent = t.title; b.className = t.id === cfg.translation.id ? 'on' : ''; b.onclick = function () { chooseTranslation(t); }; bar.appendChild(b); });
  cfg.episodes.forEach(function (n) { const b = document.createElement('button'); b.textContent = n + ' серия'; b.dataset.episode = n; b.className = n === cfg.episode ? 'on' : ''; b.onclick = function () { choose(n); }; bar.appendChild(b); });
}
video.addEventListener('timeupdate', function () { post('kodik_player_time_update', video.currentTime); });
video.addEventListener('durationchange', function () { if (isFinite(video.duration)) post('kodik_player_duration_update', video.duration); });
video.addEventListener('loadedmetadata', announce);
window.addEventListener('message', function (e) {
  const d = e.data;
  if (!d || d.key !== 'kodik_player_api' || !d.value) return;
  const v = d.value;
  if (v.method === 'play') video.play().catch(function () {});
  else if (v.method === 'pause') video.pause();
  else if (v.method === 'seek') video.currentTime = Number(v.seconds) || 0;
  else if (v.method === 'change_episode') choose(Number(v.episode) || 1);
  else if (v.method === 'get_time') post('kodik_player_time_update', video.currentTime);
});
draw();
announce();
</script></body></html>`;
}

function buildPlayer() {
  const r = new Router();
  for (const kind of ['serial', 'video']) {
    r.add('GET', `/${kind}/:id/:hash/:quality`, ({ res, params, query, state }) => {
      const a = state.anime(params.id);
      if (!a) return html(res, 404, page('Не найдено', '<h1>Видео не найдено</h1>'));
      return html(res, 200, playerPage(state, a, Number(query.get('episode')) || 1, query.get('translation') || ''));
    });
  }
  return r;
}

// ---- update server ----
function buildUpdate() {
  const r = new Router();
  r.add('GET', '/veriz/:target/:arch/manifest.json', ({ res, params, state }) => {
    const u = state.update;
    if (u.mode === 'none') {
      res.writeHead(204);
      res.end();
      return undefined;
    }
    if (u.mode === 'error') throw new HttpError(500, 'Сервер обновлений временно недоступен');
    if (u.manifestPath) return sendText(res, 200, fs.readFileSync(u.manifestPath, 'utf8'), 'application/json; charset=utf-8');
    if (u.manifest) return sendJson(res, 200, u.manifest);
    const version = u.version || '1.4.0';
    const platform = { signature: u.signature || '', url: `${state.origins.update}/artifacts/velmora-${version}` };
    return {
      version,
      notes: u.notes !== undefined ? u.notes : 'Исправления ошибок и улучшения стабильности',
      pub_date: u.pub_date || '2026-12-01T00:00:00Z',
      platforms: { [`${params.target}-${params.arch}`]: platform },
    };
  });
  r.add('GET', '/artifacts/:name', ({ req, res, state }) => {
    const u = state.update;
    let data = u.artifact || null;
    if (!data && u.artifactPath) data = fs.readFileSync(u.artifactPath);
    if (!data || u.mode === 'none') throw new HttpError(404, 'Файл обновления не найден');
    if (u.mode === 'bad-signature') {
      data = Buffer.from(data);
      data[data.length - 1] ^= 0xff;
    }
    if (u.mode === 'cut-off') {
      // The whole length announced, half of the bytes sent, then the connection ends.
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': data.length });
      res.write(data.subarray(0, data.length >> 1), () => res.socket.end());
      return undefined;
    }
    return sendBuffer(req, res, data, 'application/octet-stream');
  });
  return r;
}

module.exports = { buildWeb, buildAlias, buildMedia, MediaStore, proxyHandler, videoHandler, buildPlayer, buildUpdate, config };
