// Records the page keeps and sends to the host. Field order matters: JSON.stringify writes
// fields in insertion order, and the conversation travels to the model services as JSON.

/** A cell as the spreadsheet reader typed it; an empty cell is absent (a hole in the row). */
export type CellValue = string | number | boolean | null | undefined;

export interface TablePreview {
  name: string;
  /** The workbook's sheet the rows come from; absent for single-table files. */
  sheet?: string;
  data: CellValue[][];
}

export interface RunResult {
  /** An image result's data is its PNGs in base64, one a line. */
  type: "string" | "plotly" | "image" | "error";
  data: string;
  /** What the code printed, shown above the value it ends on. */
  printed?: string;
  /** A table's real size; its markup holds only the leading rows and columns. */
  rows?: number;
  columns?: number;
  /** An error the answer's code raised, as against a run that could not take place. */
  codeError?: boolean;
}

export interface Message {
  role: "user" | "assistant";
  content: string;
  tableData?: TablePreview[];
  output?: RunResult;
}

export interface FileInfo {
  name: string;
  info: string;
}

/** What one question sends to a model service, as the user can review it (never the key). */
export interface OutgoingRequest {
  service: string;
  address: string;
  question: string;
  /** File name and summary text, in the order they travel. */
  summaries: Array<[string, string]>;
  earlierMessages: number;
}
