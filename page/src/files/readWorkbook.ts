// A workbook's sheets, each read only as far as its first rows. An .xlsx/.xlsm container is
// opened part by part: its small parts whole, each sheet and the shared strings only as far as
// those rows reach, and the spreadsheet library parses just that much. An .xls file (or an
// encrypted workbook, which is one too) is a compound file read whole, below the size limit.
import * as XLSX from "@e965/xlsx";
import type { CellValue } from "../state/types";
import { readEntryText, zipEntries, type ZipEntry } from "./zipEntries";

export interface WorkbookSheet {
  name: string;
  /** The first rows, the first one included, typed as the workbook types them. */
  rows: CellValue[][];
  /** The same rows as CSV text, dates in ISO form, for the summary. */
  csv: string;
}

export const MAX_WORKBOOK_BYTES = 100 * 1000 * 1000;
// Bounds what one part may cost in characters when its rows are unusually wide.
const MAX_PART_CHARS = 32 * 1024 * 1024;
const ZIP_MAGIC = [0x50, 0x4b, 0x03, 0x04];
const COMPOUND_MAGIC = [0xd0, 0xcf, 0x11, 0xe0];

// The library's own reader of a ZIP container that is already opened; its types leave it out.
const parseZip = (XLSX as unknown as { parse_zip: (zip: unknown, options: XLSX.ParsingOptions) => XLSX.WorkBook })
  .parse_zip;

// Besides the sheets and the shared strings the library reads small XML parts (the workbook,
// styles, relations, metadata); large ones (pivot caches and the like) it does not need.
const WHOLE_PART = /\.(xml|rels)$/i;
const MAX_WHOLE_PART_BYTES = 4 * 1024 * 1024;
const SHEET_PART = /^xl\/worksheets\/[^/]+\.xml$/i;
const STRINGS_PART = /^xl\/sharedStrings\.xml$/i;

const ROW_END = /<\/(?:\w+:)?row>|<(?:\w+:)?row\b[^>]*\/>/g;
const STRING_END = /<\/(?:\w+:)?si>/g;

/** Stops a read once `wanted` matches of `pattern` are in, remembering where the last one ends. */
function countMatches(pattern: RegExp, wanted: number) {
  const state = { found: 0, end: 0 };
  return {
    state,
    enough(text: string): boolean {
      const scan = new RegExp(pattern.source, "g");
      scan.lastIndex = state.end;
      while (state.found < wanted && scan.exec(text)) {
        state.found++;
        state.end = scan.lastIndex;
      }
      return state.found >= wanted;
    },
  };
}

/** The part cut after its first `wanted` elements ending in `pattern`, its open elements closed. */
async function readPartHead(file: Blob, entry: ZipEntry, pattern: RegExp, wanted: number, closing: RegExp) {
  const counter = countMatches(pattern, wanted);
  const { text, complete } = await readEntryText(file, entry, counter.enough, MAX_PART_CHARS);
  if (complete) return text;
  counter.enough(text);
  // The element holding the repeated ones, e.g. <sheetData> in <worksheet>: both are closed.
  const open = closing.exec(text);
  if (!open) throw new Error(`${entry.name} is not a part the workbook can have`);
  const cut = Math.max(counter.state.end, open.index + open[0].length);
  const prefix = open[1] ?? "";
  const closers = open[2] === "sst" ? `</${prefix}sst>` : `</${prefix}sheetData></${prefix}worksheet>`;
  return text.slice(0, cut) + closers;
}

const SHEET_DATA_OPEN = /<(\w+:)?(sheetData)\b[^>]*>/;
const SST_OPEN = /<(\w+:)?(sst)\b[^>]*>/;
const SHARED_CELL = /<(?:\w+:)?c\b([^>]*?)(?:\/>|>([\s\S]*?)<\/(?:\w+:)?c>)/g;

/** The highest shared-string index a cell of these sheet parts uses, -1 for none. */
function highestStringIndex(parts: string[]): number {
  let highest = -1;
  for (const part of parts) {
    for (const [, attributes, body] of part.matchAll(SHARED_CELL)) {
      if (!/\bt="s"/.test(attributes) || body === undefined) continue;
      const index = /<(?:\w+:)?v>\s*(\d+)\s*</.exec(body);
      if (index) highest = Math.max(highest, Number(index[1]));
    }
  }
  return highest;
}

async function readContainer(file: Blob, rowLimit: number): Promise<XLSX.WorkBook> {
  const entries = await zipEntries(file);
  const container = XLSX.CFB.utils.cfb_new();
  const encoder = new TextEncoder();
  const sheetParts: string[] = [];
  let strings: ZipEntry | undefined;
  for (const entry of entries.values()) {
    if (SHEET_PART.test(entry.name)) {
      const text = await readPartHead(file, entry, ROW_END, rowLimit, SHEET_DATA_OPEN);
      sheetParts.push(text);
      XLSX.CFB.utils.cfb_add(container, entry.name, encoder.encode(text));
    } else if (STRINGS_PART.test(entry.name)) {
      strings = entry;
    } else if (WHOLE_PART.test(entry.name) && entry.size <= MAX_WHOLE_PART_BYTES) {
      const { text, complete } = await readEntryText(file, entry, () => false, MAX_PART_CHARS);
      if (!complete) throw new Error(`its part ${entry.name} is too large`);
      XLSX.CFB.utils.cfb_add(container, entry.name, encoder.encode(text));
    }
  }
  if (strings) {
    // Strings are numbered as a writer first meets them, so the first rows use the first ones.
    const text = await readPartHead(file, strings, STRING_END, highestStringIndex(sheetParts) + 1, SST_OPEN);
    XLSX.CFB.utils.cfb_add(container, strings.name, encoder.encode(text));
  }
  return parseZip(container, { sheetRows: rowLimit, cellNF: true });
}

async function readCompound(file: Blob, rowLimit: number): Promise<XLSX.WorkBook> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const compound = XLSX.CFB.read(bytes, { type: "array" });
  // An encrypted .xlsx is a compound file holding the encrypted container.
  if (XLSX.CFB.find(compound, "EncryptionInfo")) throw new Error("the workbook is password-protected");
  return XLSX.read(bytes, { type: "array", sheetRows: rowLimit, cellNF: true });
}

const startsWith = (bytes: Uint8Array, magic: number[]) => magic.every((byte, i) => bytes[i] === byte);

/** The reason a library failure gives the user, in words rather than the library's. */
function failureReason(error: unknown): string {
  const text = error instanceof Error ? error.message : String(error);
  if (/password|encrypt/i.test(text)) return "the workbook is password-protected";
  // Reasons this reader words itself stand as they are; any other failure means damage.
  if (/^(the workbook |the file |its part )/.test(text)) return text;
  return `the workbook is damaged (${text})`;
}

function summaryText(cell: XLSX.CellObject): string {
  if (cell.t === "n" && cell.z !== undefined && XLSX.SSF.is_date(cell.z)) {
    const serial = Number(cell.v);
    return XLSX.SSF.format(Number.isInteger(serial) ? "yyyy-mm-dd" : "yyyy-mm-dd hh:mm:ss", serial);
  }
  if (cell.t === "b") return cell.v ? "True" : "False";
  if (cell.t === "e" || cell.t === "z") return cell.w ?? "";
  return String(cell.v ?? "");
}

function previewValue(cell: XLSX.CellObject): CellValue {
  if (cell.t === "e") return cell.w ?? "";
  if (cell.t === "z" || cell.v === undefined) return undefined;
  return cell.v instanceof Date ? cell.v.toISOString() : cell.v;
}

const csvField = (text: string) => (/[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);

function readSheet(name: string, sheet: XLSX.WorkSheet | undefined): WorkbookSheet {
  const rows: CellValue[][] = [];
  const lines: string[] = [];
  const ref = sheet?.["!ref"];
  if (sheet && ref) {
    const range = XLSX.utils.decode_range(ref);
    for (let r = range.s.r; r <= range.e.r; r++) {
      const row: CellValue[] = [];
      const fields: string[] = [];
      for (let c = range.s.c; c <= range.e.c; c++) {
        const cell = sheet[XLSX.utils.encode_cell({ r, c })] as XLSX.CellObject | undefined;
        if (cell) row[c - range.s.c] = previewValue(cell);
        fields.push(cell ? csvField(summaryText(cell)) : "");
      }
      rows.push(row);
      lines.push(fields.join(","));
    }
  }
  // A sheet whose only content is its range's corner has no rows.
  while (rows.length > 0 && rows[rows.length - 1].every((value) => value === undefined)) {
    rows.pop();
    lines.pop();
  }
  return { name, rows, csv: lines.join("\n") };
}

/** Each sheet of the workbook, in order, with at most its first `rowLimit` rows. */
export async function readWorkbook(file: Blob, rowLimit = 100): Promise<WorkbookSheet[]> {
  if (file.size > MAX_WORKBOOK_BYTES)
    throw new Error(`the workbook is larger than ${MAX_WORKBOOK_BYTES / 1000 / 1000} MB`);
  if (file.size === 0) throw new Error("the file is empty");
  const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
  let workbook: XLSX.WorkBook;
  try {
    if (startsWith(head, ZIP_MAGIC)) workbook = await readContainer(file, rowLimit);
    else if (startsWith(head, COMPOUND_MAGIC)) workbook = await readCompound(file, rowLimit);
    else throw new Error("the file is not a workbook");
  } catch (error) {
    throw new Error(failureReason(error), { cause: error });
  }
  if (workbook.SheetNames.length === 0) throw new Error("the workbook has no sheets");
  return workbook.SheetNames.map((name) => readSheet(name, workbook.Sheets[name]));
}
