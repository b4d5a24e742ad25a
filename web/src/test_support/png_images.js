// Test support: a small PNG codec (8-bit RGBA, all five row filters on decode) and stand-ins
// for the image element and canvas that resize_image uses, built on it. The test DOM has no
// canvas, and these let a test decode what the code really produced.
import { deflateSync, inflateSync } from "node:zlib";

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// rgba: width × height × 4 bytes, row by row.
export function encode_png(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; y += 1) {
    Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(raw, y * (width * 4 + 1) + 1);
  }
  return Buffer.concat([SIGNATURE, chunk("IHDR", header), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

export function decode_png(bytes) {
  const buffer = Buffer.from(bytes);
  if (!buffer.subarray(0, 8).equals(SIGNATURE)) throw new Error("not a PNG");
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 4;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString("latin1", offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 6 && body[9] !== 2)) throw new Error("only 8-bit RGB(A)");
      channels = body[9] === 6 ? 4 : 3;
    }
    if (type === "IDAT") data.push(body);
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = new Uint8Array(width * height * channels);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x += 1) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const up_left = y > 0 && x >= channels ? pixels[(y - 1) * stride + x - channels] : 0;
      const p = left + up - up_left;
      const paeth =
        Math.abs(p - left) <= Math.abs(p - up) && Math.abs(p - left) <= Math.abs(p - up_left)
          ? left
          : Math.abs(p - up) <= Math.abs(p - up_left)
            ? up
            : up_left;
      const predictor = [0, left, up, (left + up) >> 1, paeth][filter];
      pixels[y * stride + x] = (value + predictor) & 0xff;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i += 1) {
    rgba.set(pixels.subarray(i * channels, i * channels + 3), i * 4);
    rgba[i * 4 + 3] = channels === 4 ? pixels[i * channels + 3] : 255;
  }
  return { width, height, rgba };
}

// An image element that decodes the PNG file it is pointed at, and a canvas whose drawImage
// scales by nearest neighbour and whose toBlob encodes a real PNG.
export function png_images({ context_available = true } = {}) {
  const files = new Map();
  return {
    object_url(file) {
      const url = `blob:test/${files.size}`;
      files.set(url, file);
      return url;
    },
    revoke_object_url: (url) => files.delete(url),
    create_image() {
      const image = {
        set src(url) {
          files
            .get(url)
            .arrayBuffer()
            .then((bytes) => Object.assign(image, decode_png(new Uint8Array(bytes))))
            .then(() => image.onload?.(), (error) => image.onerror?.(error));
        },
      };
      return image;
    },
    create_canvas() {
      const canvas = { width: 0, height: 0, pixels: null };
      canvas.getContext = () =>
        context_available
          ? {
              drawImage(source, dx, dy, dw, dh) {
                canvas.pixels ??= new Uint8Array(canvas.width * canvas.height * 4);
                for (let y = 0; y < dh; y += 1) {
                  for (let x = 0; x < dw; x += 1) {
                    const sx = Math.floor(((x + 0.5) * source.width) / dw);
                    const sy = Math.floor(((y + 0.5) * source.height) / dh);
                    const from = (sy * source.width + sx) * 4;
                    canvas.pixels.set(source.rgba.subarray(from, from + 4), ((dy + y) * canvas.width + dx + x) * 4);
                  }
                }
              },
            }
          : null;
      canvas.toBlob = (callback, type) => {
        const pixels = canvas.pixels ?? new Uint8Array(canvas.width * canvas.height * 4);
        setTimeout(() => callback(new Blob([encode_png(canvas.width, canvas.height, pixels)], { type })), 0);
      };
      return canvas;
    },
  };
}

// A width × height PNG whose left half is red and right half blue.
export function two_colour_png(width, height) {
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i += 1) {
    rgba.set(i % width < width / 2 ? [255, 0, 0, 255] : [0, 0, 255, 255], i * 4);
  }
  return encode_png(width, height, rgba);
}
