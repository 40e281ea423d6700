// Bounded access to a ZIP container held in a Blob: the directory is read from the file's end,
// and an entry is inflated as a stream that the reader stops once it has what it needs, so a
// large workbook is never inflated, nor even read, as a whole.

export interface ZipEntry {
  name: string;
  method: number;
  compressedSize: number;
  size: number;
  localHeaderOffset: number;
}

const END_RECORD = 0x06054b50;
const DIRECTORY_RECORD = 0x02014b50;
const LOCAL_RECORD = 0x04034b50;
const END_RECORD_BYTES = 22;
const MAX_COMMENT_BYTES = 0xffff;
const ZIP64_MARK = 0xffffffff;

async function bytesAt(file: Blob, start: number, end: number): Promise<DataView> {
  if (start < 0 || end > file.size || start > end) throw new Error("the ZIP directory points outside the file");
  return new DataView(await file.slice(start, end).arrayBuffer());
}

/** The container's entries by name; throws when the bytes are not a ZIP container it can read. */
export async function zipEntries(file: Blob): Promise<Map<string, ZipEntry>> {
  const tailStart = Math.max(0, file.size - END_RECORD_BYTES - MAX_COMMENT_BYTES);
  const tail = await bytesAt(file, tailStart, file.size);
  let end = tail.byteLength - END_RECORD_BYTES;
  while (end >= 0 && tail.getUint32(end, true) !== END_RECORD) end--;
  if (end < 0) throw new Error("the ZIP directory is missing");
  const count = tail.getUint16(end + 10, true);
  const directorySize = tail.getUint32(end + 12, true);
  const directoryOffset = tail.getUint32(end + 16, true);
  if (directoryOffset === ZIP64_MARK) throw new Error("ZIP64 containers are not supported");

  const directory = await bytesAt(file, directoryOffset, directoryOffset + directorySize);
  const names = new TextDecoder();
  const entries = new Map<string, ZipEntry>();
  for (let at = 0, i = 0; i < count; i++) {
    if (at + 46 > directory.byteLength || directory.getUint32(at, true) !== DIRECTORY_RECORD)
      throw new Error("the ZIP directory is damaged");
    const flags = directory.getUint16(at + 8, true);
    const nameLength = directory.getUint16(at + 28, true);
    const extraLength = directory.getUint16(at + 30, true);
    const commentLength = directory.getUint16(at + 32, true);
    const name = names.decode(new Uint8Array(directory.buffer, at + 46, nameLength));
    if (flags & 1) throw new Error("the workbook is password-protected");
    entries.set(name, {
      name,
      method: directory.getUint16(at + 10, true),
      compressedSize: directory.getUint32(at + 20, true),
      size: directory.getUint32(at + 24, true),
      localHeaderOffset: directory.getUint32(at + 42, true),
    });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

/** The entry's bytes, inflated as they are read. */
export async function entryStream(file: Blob, entry: ZipEntry): Promise<ReadableStream<Uint8Array>> {
  const header = await bytesAt(file, entry.localHeaderOffset, entry.localHeaderOffset + 30);
  if (header.getUint32(0, true) !== LOCAL_RECORD) throw new Error(`the ZIP entry ${entry.name} is damaged`);
  const start = entry.localHeaderOffset + 30 + header.getUint16(26, true) + header.getUint16(28, true);
  const raw = file.slice(start, start + entry.compressedSize).stream();
  if (entry.method === 0) return raw;
  if (entry.method === 8) return raw.pipeThrough(new DecompressionStream("deflate-raw"));
  throw new Error(`the ZIP entry ${entry.name} uses an unsupported compression`);
}

/**
 * Reads the entry's text until `enough` says the text so far suffices, the entry ends, or
 * `maxChars` characters are read; the rest is never inflated.
 */
export async function readEntryText(
  file: Blob,
  entry: ZipEntry,
  enough: (text: string) => boolean,
  maxChars: number,
): Promise<{ text: string; complete: boolean }> {
  const reader = (await entryStream(file, entry)).getReader();
  const decoder = new TextDecoder();
  let text = "";
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return { text: text + decoder.decode(), complete: true };
      text += decoder.decode(value, { stream: true });
      if (enough(text) || text.length >= maxChars) return { text, complete: false };
    }
  } catch (error) {
    throw new Error(`the ZIP entry ${entry.name} is damaged`, { cause: error });
  } finally {
    reader.cancel().catch(() => {});
  }
}
