// Text of a file's leading bytes in the file's own encoding: the one its byte-order mark names,
// else UTF-8 when the bytes are valid UTF-8, else windows-1252 (which also reads Latin-1).
import { markedEncoding } from "../utils/byteOrderMark";

// windows-1252 differs from Latin-1 only in 0x80-0x9F. Decoded here rather than by TextDecoder,
// which some engines (Node 20 among them) read as Latin-1, turning "€" into a control character.
const WINDOWS_1252_80_TO_9F =
  "\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D\u017D\u008F" +
  "\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178";
const ARGUMENT_SLICE = 8192;

export function decodeWindows1252(bytes: Uint8Array): string {
  const units = new Uint16Array(bytes.length);
  bytes.forEach((byte, i) => {
    units[i] = byte >= 0x80 && byte < 0xa0 ? WINDOWS_1252_80_TO_9F.charCodeAt(byte - 0x80) : byte;
  });
  let text = "";
  for (let i = 0; i < units.length; i += ARGUMENT_SLICE)
    text += String.fromCharCode(...units.subarray(i, i + ARGUMENT_SLICE));
  return text;
}

/**
 * Decodes `bytes`, the file's first bytes; unless `complete`, the file goes on, so a character
 * cut at their end is left out rather than taken as invalid. The mark itself is dropped.
 */
export function decodeHead(bytes: Uint8Array, complete: boolean): string {
  const options = { stream: !complete };
  const marked = markedEncoding(bytes);
  if (marked) return new TextDecoder(marked).decode(bytes, options);
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes, options);
  } catch {
    return decodeWindows1252(bytes);
  }
}
