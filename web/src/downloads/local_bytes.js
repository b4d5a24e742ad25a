// The reply of read_local_file as bytes: the shell hands a Uint8Array; a JSON list of numbers
// (one per byte) is taken as well.
export function reply_bytes(reply) {
  if (ArrayBuffer.isView(reply)) return new Uint8Array(reply.buffer, reply.byteOffset, reply.byteLength);
  if (reply instanceof ArrayBuffer) return new Uint8Array(reply);
  if (Array.isArray(reply)) return Uint8Array.from(reply);
  throw new Error("read_local_file: the reply holds no bytes");
}

// An ArrayBuffer of exactly these bytes, as the library's own loader gives segment data.
export function exact_buffer(bytes) {
  if (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength) return bytes.buffer;
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
}
