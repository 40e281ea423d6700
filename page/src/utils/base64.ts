// Bytes as base64, for the JSON that carries them to the host or a test helper.
const CHUNK = 0x8000;

export function toBase64(bytes: Uint8Array): string {
  // In chunks: one character a byte, concatenated, is slow for the runtime's megabytes.
  let binary = "";
  for (let start = 0; start < bytes.length; start += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(start, start + CHUNK));
  }
  return btoa(binary);
}
