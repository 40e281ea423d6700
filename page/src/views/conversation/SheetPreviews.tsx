import { Button, ButtonGroup, VStack } from "@chakra-ui/react";
import { useState } from "react";
import type { TablePreview } from "../../state/types";
import { PreviewCard } from "./PreviewCard";

/** The previews of one file: a workbook's sheets in order, or the file's single table. */
function groupByFile(tableData: TablePreview[]): TablePreview[][] {
  const groups: TablePreview[][] = [];
  for (const preview of tableData) {
    const last = groups[groups.length - 1];
    if (preview.sheet !== undefined && last?.[0].sheet !== undefined && last[0].name === preview.name)
      last.push(preview);
    else groups.push([preview]);
  }
  return groups;
}

/** A workbook's card: the chosen sheet's rows under a picker of all its sheets. */
function WorkbookCard({ sheets }: { sheets: TablePreview[] }) {
  const [chosen, setChosen] = useState(0);
  const picker = (
    <ButtonGroup size="xs" variant="outline" spacing="0.25rem" flexWrap="wrap" role="group" aria-label="Sheets">
      {sheets.map((sheet, index) => (
        <Button
          key={index}
          data-sheet-choice
          aria-pressed={index === chosen}
          variant={index === chosen ? "solid" : "outline"}
          colorScheme={index === chosen ? "blue" : "gray"}
          onClick={() => setChosen(index)}
        >
          {sheet.sheet}
        </Button>
      ))}
    </ButtonGroup>
  );
  return <PreviewCard preview={sheets[chosen]} picker={picker} />;
}

/** One card per attached file, in attachment order; each card fails on its own. */
export function SheetPreviews({ tableData }: { tableData: TablePreview[] }) {
  return (
    <VStack w="100%" spacing="0.5rem" align="stretch">
      {groupByFile(tableData).map((group, index) =>
        group[0].sheet === undefined ? (
          <PreviewCard key={index} preview={group[0]} />
        ) : (
          <WorkbookCard key={index} sheets={group} />
        ),
      )}
    </VStack>
  );
}
