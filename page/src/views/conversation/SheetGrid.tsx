import "@glideapps/glide-data-grid/dist/index.css";
import { useColorMode } from "@chakra-ui/react";
import { DataEditor, GridCellKind, type GridCell, type Item } from "@glideapps/glide-data-grid";
import { useCallback } from "react";
import { darkGridTheme, lightGridTheme } from "./gridThemes";
import type { PreviewGrid } from "./previewGrid";

const GRID_HEIGHT = 300;

/** A read-only grid of one sheet's preview; cells can be selected but never edited. */
export function SheetGrid({ grid }: { grid: PreviewGrid }) {
  const { colorMode } = useColorMode();

  const getCellContent = useCallback(
    ([column, row]: Item): GridCell => {
      const text = grid.cellText(column, row);
      return {
        kind: GridCellKind.Text,
        data: text,
        displayData: text,
        allowOverlay: false,
        readonly: true,
        allowWrapping: true,
      };
    },
    [grid],
  );

  return (
    <DataEditor
      columns={grid.columns}
      rows={grid.rowCount}
      getCellContent={getCellContent}
      width="100%"
      height={GRID_HEIGHT}
      headerHeight={36}
      rowHeight={56}
      minColumnWidth={50}
      maxColumnWidth={100}
      theme={colorMode === "dark" ? darkGridTheme : lightGridTheme}
    />
  );
}
