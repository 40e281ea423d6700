// The kinds of file the app reads, told by the file's name, and how pandas reads each.

export type FileKind = "csv" | "tsv" | "text" | "workbook" | "json" | "ndjson";

const KIND_BY_EXTENSION: Record<string, FileKind> = {
  csv: "csv",
  tsv: "tsv",
  txt: "text",
  xlsx: "workbook",
  xlsm: "workbook",
  xls: "workbook",
  json: "json",
  ndjson: "ndjson",
  jsonl: "ndjson",
};

/** For the file chooser and the refusal: every extension accepted. */
export const ACCEPTED_EXTENSIONS = Object.keys(KIND_BY_EXTENSION).map((extension) => `.${extension}`);

export const ACCEPTED_KINDS_TEXT =
  "Only CSV, tab-separated text (.tsv, .txt), Excel workbooks (.xlsx, .xlsm, .xls), JSON (.json) and NDJSON (.ndjson, .jsonl) files can be analyzed.";

export function fileKind(fileName: string): FileKind | undefined {
  const extension = /\.([^.]+)$/.exec(fileName)?.[1].toLowerCase();
  return extension === undefined ? undefined : KIND_BY_EXTENSION[extension];
}

/** A Python string literal for any text: JSON's escapes are Python's too. */
export function pythonString(text: string): string {
  return JSON.stringify(text);
}

/** The pandas call that reads a table of an attached file (a workbook's by its sheet). */
export function readCall(fileName: string, sheet?: string): string {
  const name = pythonString(fileName);
  switch (fileKind(fileName)) {
    case "tsv":
    case "text":
      return `pd.read_csv(${name}, sep="\\t")`;
    case "workbook":
      return sheet === undefined
        ? `pd.read_excel(${name})`
        : `pd.read_excel(${name}, sheet_name=${pythonString(sheet)})`;
    case "json":
      return `pd.read_json(${name})`;
    case "ndjson":
      return `pd.read_json(${name}, lines=True)`;
    default:
      return `pd.read_csv(${name})`;
  }
}

/** How a table travels to the model: "<file> [<sheet>]" for a workbook's sheet, else the file's name. */
export function tableKey(fileName: string, sheet?: string): string {
  return sheet === undefined ? fileName : `${fileName} [${sheet}]`;
}

/** The file and sheet a key names; only a workbook's key carries a sheet. */
export function parseTableKey(key: string): { fileName: string; sheet?: string } {
  const match = /^(.*) \[([^[\]]*)\]$/s.exec(key);
  if (match && fileKind(match[1]) === "workbook") return { fileName: match[1], sheet: match[2] };
  return { fileName: key };
}
