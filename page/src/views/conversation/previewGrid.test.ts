import { describe, expect, it } from "vitest";
import { buildPreviewGrid, type PreviewGrid } from "./previewGrid";

function built(data: unknown): PreviewGrid {
  const result = buildPreviewGrid(data);
  if (!result.ok) throw result.error;
  return result.grid;
}

const rowsOf = (grid: PreviewGrid) =>
  Array.from({ length: grid.rowCount }, (_, row) => grid.columns.map((_, column) => grid.cellText(column, row)));

describe("buildPreviewGrid", () => {
  it("names columns from the first row and shows the rest as text", () => {
    const grid = built([[, "name", 3], [0, "a", 1.5], [1, true, false, "beyond"], [2], , [3, null, 1e-7]]);
    expect(grid.columns).toEqual([
      { title: "", id: "" },
      { title: "name", id: "name" },
      { title: "3", id: "3" },
    ]);
    expect(rowsOf(grid)).toEqual([
      ["0", "a", "1.5"],
      ["1", "true", "false"],
      ["2", "", ""],
      ["", "", ""],
      ["3", "", "1e-7"],
    ]);
  });

  it("gives a header-only sheet no rows", () => {
    expect(built([["a", "b"]]).rowCount).toBe(0);
  });

  it.each([
    ["data that is not a list", { rows: [] }, "Table data is not an array"],
    ["no rows", [], "No valid columns found in table data"],
    ["an empty first row", [[], ["x"]], "No valid columns found in table data"],
    ["a first row that is not a list", ["a,b"], "No valid columns found in table data"],
  ])("fails on %s", (_case, data, message) => {
    const result = buildPreviewGrid(data);
    expect(result.ok).toBe(false);
    expect(!result.ok && result.error.message).toBe(message);
  });
});
