import { Box, Flex, Text, useColorModeValue } from "@chakra-ui/react";
import { useEffect, useMemo, type ReactNode } from "react";
import type { TablePreview } from "../../state/types";
import { PreviewErrorBoundary } from "./PreviewErrorBoundary";
import { buildPreviewGrid } from "./previewGrid";
import { SheetGrid } from "./SheetGrid";

function CardFrame({ children }: { children: ReactNode }) {
  return (
    <Box data-preview-card w="100%" borderRadius="0.75rem" borderWidth="1px" overflow="hidden">
      {children}
    </Box>
  );
}

const gridFallback = (
  <Box p="1rem" bg="#FFF5F5">
    <Text color="#9B2C2C" fontSize="0.875rem" fontWeight={500}>
      Error loading table preview.
    </Text>
  </Box>
);

function CardHeader({ name, picker }: { name: string; picker?: ReactNode }) {
  return (
    <Flex py="0.75rem" px="1rem" gap="0.75rem" align="center" wrap="wrap" fontWeight="semibold" bg="chakra-body-bg">
      <Text>{name}</Text>
      {picker}
    </Flex>
  );
}

/**
 * One attached sheet: its file name (and for a workbook the picker of its sheets), a grid of
 * its first rows and how many rows were read.
 */
export function PreviewCard({ preview, picker }: { preview: TablePreview; picker?: ReactNode }) {
  const build = useMemo(() => buildPreviewGrid(preview.data), [preview.data]);
  const footerColor = useColorModeValue("#4A5568", "#E2E8F0");

  useEffect(() => {
    if (!build.ok) console.error("Error processing table:", preview.name, build.error);
  }, [build, preview.name]);

  if (!build.ok) {
    return (
      <CardFrame>
        <CardHeader name={preview.name} picker={picker} />
        <Box borderTopWidth="1px" p="1rem" bg="#FED7D7">
          <Text color="#9B2C2C">{`Error loading table: ${build.error.message}`}</Text>
        </Box>
      </CardFrame>
    );
  }

  return (
    <CardFrame>
      <CardHeader name={preview.name} picker={picker} />
      <Box borderTopWidth="1px">
        <PreviewErrorBoundary fallback={gridFallback}>
          <SheetGrid grid={build.grid} />
        </PreviewErrorBoundary>
      </Box>
      <Box borderTopWidth="1px" py="0.5rem" px="1rem" textAlign="right">
        <Text fontSize="sm" fontWeight={500} color={footerColor}>
          {`Preview of ${preview.data.length} rows`}
        </Text>
      </Box>
    </CardFrame>
  );
}
