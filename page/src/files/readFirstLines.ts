// The head of a file as text, for its dataset summary.
import { markedEncoding } from "../utils/byteOrderMark";

const CHUNK_BYTES = 64 * 1024;

/**
 * The file's first `count` lines (split at "\n"), read in bounded chunks: only the bytes that
 * hold them are read, however large the file.
 */
export async function readFirstLines(file: Blob, count = 100): Promise<string> {
  let decoder: TextDecoder | undefined;
  let text = "";
  let breaks = 0;
  let start = 0;
  for (; start < file.size && breaks < count; start += CHUNK_BYTES) {
    const bytes = new Uint8Array(await file.slice(start, start + CHUNK_BYTES).arrayBuffer());
    // A text reader takes the encoding from the file's byte-order mark, UTF-8 without one.
    decoder ??= new TextDecoder(markedEncoding(bytes) ?? "utf-8");
    const piece = decoder.decode(bytes, { stream: true });
    for (const char of piece) if (char === "\n") breaks++;
    text += piece;
  }
  // A character cut at the end of the file is decoded; one cut after the last wanted line is not needed.
  if (decoder && start >= file.size) text += decoder.decode();
  const lines = text.split("\n").slice(0, count);
  return lines.join("\n");
}
