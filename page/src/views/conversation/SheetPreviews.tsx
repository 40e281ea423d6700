import { VStack } from "@chakra-ui/react";
import type { TablePreview } from "../../state/types";
import { PreviewCard } from "./PreviewCard";

/** One card per attached sheet, in attachment order; each card fails on its own. */
export function SheetPreviews({ tableData }: { tableData: TablePreview[] }) {
  return (
    <VStack w="100%" spacing="0.5rem" align="stretch">
      {tableData.map((preview, index) => (
        <PreviewCard key={index} preview={preview} />
      ))}
    </VStack>
  );
}
