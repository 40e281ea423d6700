// JSON as a table: an array of records, an object of columns, or one record a line (NDJSON).
// Values keep their JSON types; a nested array or object is shown as its JSON text.
import type { CellValue } from "../state/types";
import { readFirstLines } from "./readFirstLines";

export interface JsonTable {
  /** The column names, then at most `rowLimit - 1` records. */
  rows: CellValue[][];
  /** The same rows as CSV text, for the summary. */
  csv: string;
}

export const MAX_JSON_BYTES = 100 * 1000 * 1000;

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
type JsonRecord = { [key: string]: Json };

const isRecord = (value: Json): value is JsonRecord =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function previewValue(value: Json | undefined): CellValue {
  if (value === undefined || value === null) return undefined;
  return typeof value === "object" ? JSON.stringify(value) : value;
}

function csvText(value: Json | undefined): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "boolean") return value ? "True" : "False";
  const text = typeof value === "object" ? JSON.stringify(value) : String(value);
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** Columns in the order records first name them. */
function tableOf(records: JsonRecord[]): JsonTable {
  const columns = [...new Set(records.flatMap((record) => Object.keys(record)))];
  const rows: CellValue[][] = [columns];
  const lines = [columns.map(csvText).join(",")];
  for (const record of records) {
    rows.push(columns.map((column) => previewValue(record[column])));
    lines.push(columns.map((column) => csvText(record[column])).join(","));
  }
  return { rows, csv: lines.join("\n") };
}

/** {"a": [1, 2]} and {"a": {"0": 1, "1": 2}} both give records by position or index. */
function recordsOfColumns(columns: JsonRecord): JsonRecord[] | undefined {
  const byIndex = new Map<string, JsonRecord>();
  for (const [column, values] of Object.entries(columns)) {
    if (values === null || typeof values !== "object") return undefined;
    for (const [index, value] of Object.entries(values)) {
      let record = byIndex.get(index);
      if (!record) byIndex.set(index, (record = {}));
      record[column] = value;
    }
  }
  return [...byIndex.values()];
}

const NOT_A_TABLE = "the JSON is neither an array of records nor an object of columns";

export async function readJson(file: Blob, rowLimit = 100): Promise<JsonTable> {
  if (file.size > MAX_JSON_BYTES) throw new Error(`the file is larger than ${MAX_JSON_BYTES / 1000 / 1000} MB`);
  let value: Json;
  try {
    value = JSON.parse(await file.text()) as Json;
  } catch (error) {
    throw new Error(`the file is not valid JSON (${error instanceof Error ? error.message : String(error)})`);
  }
  let records: JsonRecord[] | undefined;
  if (Array.isArray(value)) records = value.every(isRecord) ? value : undefined;
  else if (isRecord(value)) records = recordsOfColumns(value);
  if (!records) throw new Error(NOT_A_TABLE);
  if (records.length === 0) throw new Error("the JSON holds no records");
  return tableOf(records.slice(0, rowLimit - 1));
}

/** One JSON object a line; blank lines are skipped, any other line stops the read with its number. */
export async function readNdjson(file: Blob, rowLimit = 100): Promise<JsonTable> {
  const records: JsonRecord[] = [];
  const lines = (await readFirstLines(file, rowLimit)).split("\n");
  for (const [index, line] of lines.entries()) {
    if (line.trim() === "") continue;
    let value: Json;
    try {
      value = JSON.parse(line) as Json;
    } catch {
      throw new Error(`line ${index + 1} is not valid JSON`);
    }
    if (!isRecord(value)) throw new Error(`line ${index + 1} is not a JSON record`);
    if (records.length < rowLimit - 1) records.push(value);
  }
  if (records.length === 0) throw new Error("the file holds no records");
  return tableOf(records);
}
