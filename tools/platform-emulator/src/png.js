'use strict';
// Minimal PNG encoder for the generated posters, avatars and banners
// (8-bit RGB, no external tools needed, deterministic output).
const zlib = require('zlib');

const CRC_TABLE = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}

// pixel(x, y) -> [r, g, b]
function encodePng(width, height, pixel) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  let o = 0;
  for (let y = 0; y < height; y++) {
    raw[o++] = 0;
    for (let x = 0; x < width; x++) {
      const [r, g, b] = pixel(x, y);
      raw[o++] = r; raw[o++] = g; raw[o++] = b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; ihdr[9] = 2; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function hashText(text) {
  let h = 2166136261;
  for (const ch of String(text)) { h ^= ch.codePointAt(0); h = Math.imul(h, 16777619) >>> 0; }
  return h;
}

function hsl(h, s, l) {
  const a = s * Math.min(l, 1 - l);
  const f = (n) => {
    const k = (n + h / 30) % 12;
    return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

// A two-colour diagonal gradient with a light band, coloured after the key.
function gradientImage(key, width, height) {
  const hue = hashText(key) % 360;
  const top = hsl(hue, 0.65, 0.55);
  const bottom = hsl((hue + 40) % 360, 0.7, 0.22);
  return encodePng(width, height, (x, y) => {
    const t = (y / height) * 0.8 + (x / width) * 0.2;
    const band = Math.abs(((x + y) % 97) - 48) < 3 ? 18 : 0;
    return [0, 1, 2].map((i) => Math.min(255, Math.round(top[i] * (1 - t) + bottom[i] * t) + band));
  });
}

// A round avatar in a colour of its own on a dark square.
function avatarImage(key, size) {
  const hue = hashText(key) % 360;
  const fg = hsl(hue, 0.6, 0.6);
  const r = size / 2;
  return encodePng(size, size, (x, y) => {
    const d = Math.hypot(x + 0.5 - r, y + 0.5 - r);
    if (d > r) return [23, 23, 23];
    const head = Math.hypot(x + 0.5 - r, y + 0.5 - r * 0.8) < r * 0.32;
    const body = Math.hypot(x + 0.5 - r, y + 0.5 - r * 1.75) < r * 0.65;
    return head || body ? [240, 240, 240] : fg;
  });
}

module.exports = { encodePng, gradientImage, avatarImage, hashText, crc32 };
