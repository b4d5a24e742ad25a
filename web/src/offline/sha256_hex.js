// SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits: the stored file's name.
export async function sha256_hex(text) {
  const bytes = new TextEncoder().encode(String(text));
  const digest = new Uint8Array(await globalThis.crypto.subtle.digest("SHA-256", bytes));
  let hex = "";
  for (const byte of digest) hex += byte.toString(16).padStart(2, "0");
  return hex;
}
