// Every accepted kind of file as its tables, read with the spreadsheet library where it takes one.
import * as XLSX from "@e965/xlsx";
import type { FileRead, FileTable } from "./fileTables";
import { previewSpreadsheet } from "./previewSpreadsheet";
import { readFirstLines } from "./readFirstLines";
import { fileKind, readCall, tableKey } from "./fileKinds";
import { readJson, readNdjson, type JsonTable } from "./readJson";
import { readWorkbook } from "./readWorkbook";

const ROW_LIMIT = 100;
const TAB = "\t";

/** Tab-separated text as CSV text, every field kept as the file writes it. */
function tabsToCsv(text: string): string {
  const workbook = XLSX.read(`sep=${TAB}\n${text}`, { type: "string", raw: true });
  return XLSX.utils.sheet_to_csv(workbook.Sheets[workbook.SheetNames[0]]);
}

async function readDelimited(file: File, kind: "csv" | "tsv" | "text"): Promise<FileRead> {
  const tabs = kind !== "csv";
  const [preview] = await previewSpreadsheet(file, ROW_LIMIT, tabs ? TAB : undefined);
  // Any text file may end in .txt; only a tab-separated one is a table.
  if (kind === "text" && !(preview.data[0] ?? []).some((_, column) => column > 0))
    throw new Error("the text is not tab-separated");
  const head = () => readFirstLines(file, ROW_LIMIT);
  const table: FileTable = tabs
    ? { key: file.name, preview, summaryHead: async () => tabsToCsv(await head()), readHint: readCall(file.name) }
    : { key: file.name, preview, summaryHead: head };
  return { tables: [table], warnings: [] };
}

function jsonRead(file: File, table: JsonTable): FileRead {
  return {
    tables: [
      {
        key: file.name,
        preview: { name: file.name, data: table.rows },
        summaryHead: async () => table.csv,
        readHint: readCall(file.name),
      },
    ],
    warnings: [],
  };
}

async function readWorkbookFile(file: File): Promise<FileRead> {
  const sheets = await readWorkbook(file, ROW_LIMIT);
  const empty = sheets.filter((sheet) => sheet.rows.length === 0).map((sheet) => sheet.name);
  if (empty.length === sheets.length) throw new Error("the workbook has no rows");
  return {
    tables: sheets
      .filter((sheet) => sheet.rows.length > 0)
      .map((sheet) => ({
        key: tableKey(file.name, sheet.name),
        preview: { name: file.name, sheet: sheet.name, data: sheet.rows },
        summaryHead: async () => sheet.csv,
        readHint: readCall(file.name, sheet.name),
      })),
    warnings: empty.map((name) => `the sheet "${name}" has no rows and is left out`),
  };
}

export async function readTables(file: File): Promise<FileRead> {
  const kind = fileKind(file.name);
  switch (kind) {
    // A file without an accepted extension was chosen as CSV by its type.
    case undefined:
      return readDelimited(file, "csv");
    case "csv":
    case "tsv":
    case "text":
      return readDelimited(file, kind);
    case "workbook":
      return readWorkbookFile(file);
    case "json":
      return jsonRead(file, await readJson(file, ROW_LIMIT));
    case "ndjson":
      return jsonRead(file, await readNdjson(file, ROW_LIMIT));
  }
}
