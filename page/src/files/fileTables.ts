// Every accepted kind of file as its tables: the preview of each and what its summary is made
// from. A file is read once however often it is asked for (on attaching, then on sending). The
// readers, with the spreadsheet library, load with the first file: a page without one never
// pays for them.
import type { TablePreview } from "../state/types";

export interface FileTable {
  /** How the table travels to the model: "<file> [<sheet>]" or "<file>". */
  key: string;
  preview: TablePreview;
  /** The table's first lines as CSV text, for the summary script. */
  summaryHead: () => Promise<string>;
  /** How the model is told to read the table; absent for CSV, which the instructions assume. */
  readHint?: string;
}

export interface FileRead {
  tables: FileTable[];
  /** What the user should know about a file that was read all the same. */
  warnings: string[];
}

const reads = new WeakMap<File, Promise<FileRead>>();

/** The file's tables; rejects with the reason, in words for the user, when it cannot be read. */
export function fileTables(file: File): Promise<FileRead> {
  let read = reads.get(file);
  if (!read) reads.set(file, (read = import("./readTables").then(({ readTables }) => readTables(file))));
  return read;
}
