// Bounded reading of a CSV file for its preview: only the leading bytes that hold the rows
// the preview shows are read and decoded, never the whole file.
import { decodeHead } from "./decodeHead";

const SNIFF_CHARS = 1024;
export const FIRST_CHUNK_BYTES = 64 * 1024;

const DELIMITERS = [",", "\t", ";", "|"] as const; // tie order

/**
 * The delimiter the spreadsheet reader would choose for this text: the one occurring most
 * often outside double quotes in the first 1024 characters, ties in the order of
 * DELIMITERS, and comma when none occurs.
 */
export function guessDelimiter(text: string): string {
  const counts = new Map<string, number>();
  let quoted = false;
  for (const ch of text.slice(0, SNIFF_CHARS)) {
    if (ch === '"') quoted = !quoted;
    else if (!quoted && (DELIMITERS as readonly string[]).includes(ch)) counts.set(ch, (counts.get(ch) ?? 0) + 1);
  }
  let best: string = DELIMITERS[0];
  for (const d of DELIMITERS) if ((counts.get(d) ?? 0) > (counts.get(best) ?? 0)) best = d;
  return best;
}

/** Splits off a leading "sep=X" line, the way the reader recognises it. */
export function splitSepLine(text: string): { delimiter: string | undefined; body: string } {
  if (!text.startsWith("sep=")) return { delimiter: undefined, body: text };
  if (text[5] === "\r" && text[6] === "\n") return { delimiter: text[4], body: text.slice(7) };
  if (text[5] === "\r" || text[5] === "\n") return { delimiter: text[4], body: text.slice(6) };
  return { delimiter: undefined, body: text };
}

export interface CsvChunk {
  /** Text up to the last complete line of the chunk (the whole text at the end of the file). */
  text: string;
  /** Whether the chunk reaches the end of the file. */
  complete: boolean;
  /** The chunk's first characters, uncut, for choosing the delimiter. */
  sniff: string;
}

/** Reads the file's first `bytes` bytes as text, cut after the last line break. */
export async function readCsvChunk(file: Blob, bytes: number): Promise<CsvChunk> {
  const complete = bytes >= file.size;
  const text = decodeHead(new Uint8Array(await file.slice(0, bytes).arrayBuffer()), complete);
  const sniff = text.slice(0, SNIFF_CHARS);
  if (complete) return { text, complete, sniff };
  // The cut may split a line at the chunk's end.
  const lastBreak = Math.max(text.lastIndexOf("\n"), text.lastIndexOf("\r"));
  return { text: text.slice(0, lastBreak + 1), complete, sniff };
}
