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

// A multiple of 3, so the slices' base64 texts join into the whole one's.
const SLICE = 3 * 0x40000;

/**
 * The same text, made a slice at a time with the page let go between slices: a runtime file's
 * megabytes at once would stall the page's drawing for a few hundred milliseconds.
 */
export async function toBase64InSlices(bytes: Uint8Array): Promise<string> {
  const parts: string[] = [];
  for (let start = 0; start < bytes.length; start += SLICE) {
    if (start > 0) await new Promise((resume) => setTimeout(resume, 0));
    parts.push(toBase64(bytes.subarray(start, start + SLICE)));
  }
  return parts.join("");
}
