// Python reads a file by name with UTF-8 as its default, so an attached file in another
// encoding is handed to the runtime as a UTF-8 copy: decoded as the preview decodes it (the
// byte-order mark's encoding, else windows-1252) and re-encoded, a chunk at a time.
import { decodeWindows1252 } from "../files/decodeHead";
import { markedEncoding } from "../utils/byteOrderMark";

const CHUNK_BYTES = 1024 * 1024;

async function* chunks(file: Blob): AsyncGenerator<Uint8Array> {
  for (let start = 0; start < file.size; start += CHUNK_BYTES)
    yield new Uint8Array(await file.slice(start, start + CHUNK_BYTES).arrayBuffer());
}

async function isUtf8(file: Blob): Promise<boolean> {
  const decoder = new TextDecoder("utf-8", { fatal: true });
  try {
    for await (const chunk of chunks(file)) decoder.decode(chunk, { stream: true });
    decoder.decode();
    return true;
  } catch {
    return false;
  }
}

type Decode = (chunk: Uint8Array, last: boolean) => string;

function decoderFor(encoding: string | undefined): Decode {
  if (encoding === undefined) return (chunk) => decodeWindows1252(chunk);
  // The decoder drops the mark and keeps a character cut at a chunk's end for the next one.
  const decoder = new TextDecoder(encoding);
  return (chunk, last) => decoder.decode(chunk, { stream: !last });
}

/** The file as UTF-8 without a byte-order mark; undefined when it is UTF-8 already. */
export async function utf8Copy(file: Blob): Promise<Blob | undefined> {
  const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
  const marked = markedEncoding(head);
  if (marked === "utf-8" || (marked === undefined && (await isUtf8(file)))) return undefined;
  const decode = decoderFor(marked);
  const encoder = new TextEncoder();
  const parts: BlobPart[] = [];
  for await (const chunk of chunks(file)) parts.push(encoder.encode(decode(chunk, false)));
  parts.push(encoder.encode(decode(new Uint8Array(0), true)));
  return new Blob(parts, { type: file.type });
}
