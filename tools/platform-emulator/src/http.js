'use strict';
// Small HTTP helpers: routing, bodies, CORS, errors, files with ranges.
const fs = require('fs');
const { HttpError } = require('./state');

const STATUS_TEXT = { 400: 'Bad Request', 401: 'Unauthorized', 403: 'Forbidden', 404: 'Not Found', 405: 'Method Not Allowed',
  409: 'Conflict', 413: 'Payload Too Large', 415: 'Unsupported Media Type', 416: 'Range Not Satisfiable',
  500: 'Internal Server Error', 502: 'Bad Gateway', 503: 'Service Unavailable' };

// CORS for the app page (origin "velmora://localhost") and for anonymous
// media use: the origin is echoed, preflights are answered.
function applyCors(req, res) {
  const origin = req.headers.origin;
  res.setHeader('Access-Control-Allow-Origin', origin || '*');
  if (origin) {
    res.setHeader('Vary', 'Origin');
    res.setHeader('Access-Control-Allow-Credentials', 'true');
  }
  res.setHeader('Access-Control-Expose-Headers', 'Content-Length, Content-Type, Content-Range, Accept-Ranges, Location');
  res.setHeader('Timing-Allow-Origin', '*');
  res.setHeader('Cross-Origin-Resource-Policy', 'cross-origin');
}

function answerPreflight(req, res) {
  res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, DELETE, PATCH, OPTIONS');
  const asked = req.headers['access-control-request-headers'];
  res.setHeader('Access-Control-Allow-Headers', asked ? `Authorization, Content-Type, Velmora-From, Range, ${asked}` : 'Authorization, Content-Type, Velmora-From, Range');
  res.setHeader('Access-Control-Max-Age', '600');
  if (req.headers['access-control-request-private-network']) res.setHeader('Access-Control-Allow-Private-Network', 'true');
  res.writeHead(204);
  res.end();
}

function sendJson(res, status, value) {
  const body = Buffer.from(value === undefined ? '' : JSON.stringify(value));
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': body.length });
  res.end(body);
}

function sendText(res, status, text, type = 'text/plain; charset=utf-8') {
  const body = Buffer.from(text);
  res.writeHead(status, { 'Content-Type': type, 'Content-Length': body.length });
  res.end(body);
}

function sendError(res, status, message, path) {
  sendJson(res, status, { timestamp: new Date().toISOString(), status, error: STATUS_TEXT[status] || 'Error', message, path });
}

function sendBuffer(req, res, buf, type, extra = {}) {
  const headers = { 'Content-Type': type, 'Accept-Ranges': 'bytes', 'Cache-Control': 'public, max-age=3600', ...extra };
  const range = parseRange(req.headers.range, buf.length);
  if (range === 'bad') {
    res.writeHead(416, { 'Content-Range': `bytes */${buf.length}` });
    res.end();
    return;
  }
  if (range) {
    const part = buf.subarray(range.start, range.end + 1);
    res.writeHead(206, { ...headers, 'Content-Length': part.length, 'Content-Range': `bytes ${range.start}-${range.end}/${buf.length}` });
    res.end(req.method === 'HEAD' ? undefined : part);
    return;
  }
  res.writeHead(200, { ...headers, 'Content-Length': buf.length });
  res.end(req.method === 'HEAD' ? undefined : buf);
}

function parseRange(header, size) {
  if (!header) return null;
  const m = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!m || (m[1] === '' && m[2] === '')) return 'bad';
  let start;
  let end;
  if (m[1] === '') {
    start = Math.max(0, size - Number(m[2]));
    end = size - 1;
  } else {
    start = Number(m[1]);
    end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
  }
  if (start >= size || start > end) return 'bad';
  return { start, end };
}

function sendFile(req, res, file, type, extra) {
  let buf;
  try {
    buf = fs.readFileSync(file);
  } catch {
    sendError(res, 404, 'Файл не найден', req.url);
    return;
  }
  sendBuffer(req, res, buf, type, extra);
}

function readBody(req, limit = 20 * 1024 * 1024) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > limit) {
        reject(new HttpError(413, 'Слишком большой запрос'));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// Parses a multipart/form-data body into [{name, filename, type, data}].
function parseMultipart(buf, contentType) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType || '');
  if (!m) throw new HttpError(400, 'Неверный формат формы');
  const boundary = Buffer.from(`--${m[1] || m[2]}`);
  const parts = [];
  let pos = buf.indexOf(boundary);
  while (pos !== -1) {
    pos += boundary.length;
    if (buf.subarray(pos, pos + 2).toString() === '--') break;
    if (buf.subarray(pos, pos + 2).toString() === '\r\n') pos += 2;
    const headEnd = buf.indexOf('\r\n\r\n', pos);
    if (headEnd === -1) break;
    const head = buf.subarray(pos, headEnd).toString('utf8');
    const next = buf.indexOf(boundary, headEnd + 4);
    if (next === -1) break;
    const data = buf.subarray(headEnd + 4, next - 2);
    const disp = /content-disposition:[^\r\n]*/i.exec(head);
    const name = disp && /name="([^"]*)"/i.exec(disp[0]);
    const filename = disp && /filename="([^"]*)"/i.exec(disp[0]);
    const type = /content-type:\s*([^\r\n]+)/i.exec(head);
    parts.push({ name: name ? name[1] : '', filename: filename ? filename[1] : null, type: type ? type[1].trim() : null, data });
    pos = next;
  }
  return parts;
}

// Routes: patterns such as "/folders/:title/items/:animeId"; parameters are
// percent-decoded path segments.
class Router {
  constructor() {
    this.routes = [];
  }

  add(method, pattern, handler, opts = {}) {
    const segs = pattern.split('/').filter(Boolean);
    this.routes.push({ method, segs, handler, opts });
    return this;
  }

  match(method, pathname) {
    const segs = pathname.split('/').filter(Boolean);
    let allowed = [];
    for (const r of this.routes) {
      if (r.segs.length !== segs.length) continue;
      const params = {};
      let ok = true;
      for (let i = 0; i < segs.length; i++) {
        const p = r.segs[i];
        if (p.startsWith(':')) {
          try { params[p.slice(1)] = decodeURIComponent(segs[i]); } catch { ok = false; break; }
        } else if (p !== segs[i]) { ok = false; break; }
      }
      if (!ok) continue;
      if (r.method !== method && !(r.method === 'GET' && method === 'HEAD')) { allowed.push(r.method); continue; }
      return { route: r, params };
    }
    return allowed.length ? { allowed } : null;
  }
}

module.exports = { applyCors, answerPreflight, sendJson, sendText, sendError, sendBuffer, sendFile, readBody, parseMultipart, Router, HttpError, STATUS_TEXT };
