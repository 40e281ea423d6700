import type { CellValue } from "../../state/types";

// Grid data for one attached sheet: the first row names the columns, the rest are the rows.

export interface PreviewColumn {
  title: string;
  id: string;
}

export interface PreviewGrid {
  columns: PreviewColumn[];
  rowCount: number;
  cellText(column: number, row: number): string;
}

export type PreviewBuild = { ok: true; grid: PreviewGrid } | { ok: false; error: Error };

/** A cell as text: numbers in their shortest decimal form, flags as true/false, holes empty. */
export function cellText(value: CellValue): string {
  return value === undefined || value === null ? "" : String(value);
}

function grid(data: CellValue[][]): PreviewGrid {
  const header = data[0];
  if (!Array.isArray(header) || header.length === 0) throw new Error("No valid columns found in table data");
  // Array.from visits holes too, so an empty header cell still gives a column.
  const columns = Array.from(header, (value) => {
    const title = cellText(value);
    return { title, id: title };
  });
  return {
    columns,
    rowCount: data.length - 1,
    cellText: (column, row) => {
      const cells = data[row + 1];
      return Array.isArray(cells) ? cellText(cells[column]) : "";
    },
  };
}

/** Builds the grid, or the failure the card reports in its place. */
export function buildPreviewGrid(data: unknown): PreviewBuild {
  try {
    if (!Array.isArray(data)) throw new Error("Table data is not an array");
    return { ok: true, grid: grid(data as CellValue[][]) };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error : new Error(String(error)) };
  }
}
