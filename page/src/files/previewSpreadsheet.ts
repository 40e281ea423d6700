import * as XLSX from "@e965/xlsx";
import type { CellValue, TablePreview } from "../state/types";
import { dateSerialFromText, numberFromText } from "./cellText";
import { FIRST_CHUNK_BYTES, guessDelimiter, readCsvChunk, splitSepLine } from "./csvHead";

/**
 * Types each cell by its text alone: a number or date only where the text is one, the text
 * itself otherwise (error texts such as "#N/A" included). Booleans and the text of a quoted
 * formula ("=""x""") stay as the reader made them.
 */
function retypeCells(sheet: XLSX.WorkSheet): void {
  for (const [address, cell] of Object.entries(sheet) as [string, XLSX.CellObject][]) {
    if (address.startsWith("!") || cell.t === "b" || (cell.t === "s" && cell.v !== cell.w)) continue;
    const text = cell.w ?? "";
    const value = numberFromText(text) ?? dateSerialFromText(text);
    Object.assign(cell, value === undefined ? { t: "s", v: text } : { t: "n", v: value });
  }
}

/**
 * Parses CSV text into rows of typed cells, stopping after `rowLimit` rows.
 *
 * The text always goes to the reader behind a "sep=" line: it names the delimiter, and its
 * first byte keeps the reader from sniffing the content as XML, SYLK, DIF, RTF or a ZIP
 * container, so a renamed file can only ever be read as CSV.
 */
function parseCsv(text: string, sniff: string, rowLimit: number, given?: string): CellValue[][][] {
  const named = splitSepLine(text);
  // Without a "sep=" line or a delimiter given by the file's kind, the delimiter comes from
  // the file's first characters, which may reach beyond the cut text.
  const delimiter = named.delimiter ?? given ?? guessDelimiter(sniff);
  const workbook = XLSX.read(`sep=${delimiter}\n${named.body}`, {
    type: "string",
    sheetRows: rowLimit,
  });
  return workbook.SheetNames.map((name) => {
    const sheet = workbook.Sheets[name];
    retypeCells(sheet);
    return XLSX.utils.sheet_to_json<CellValue[]>(sheet, { header: 1, raw: true, blankrows: true });
  });
}

/**
 * One preview per sheet of the file (a CSV file is one sheet), each holding at most
 * `rowLimit` rows, the first row included. Only the leading part of the file that holds
 * those rows is read and parsed.
 */
export async function previewSpreadsheet(file: File, rowLimit = 100, delimiter?: string): Promise<TablePreview[]> {
  for (let bytes = FIRST_CHUNK_BYTES; ; bytes *= 4) {
    const chunk = await readCsvChunk(file, bytes);
    // One row beyond the limit proves the last kept row ended inside the chunk; a quoted
    // field may hold line breaks, so a row count cannot be read off the breaks alone.
    const sheets = parseCsv(chunk.text, chunk.sniff, rowLimit + 1, delimiter);
    if (chunk.complete || sheets.every((rows) => rows.length > rowLimit)) {
      return sheets.map((rows) => ({ name: file.name, data: rows.slice(0, rowLimit) }));
    }
  }
}
