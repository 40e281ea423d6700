import { Box, Text, VStack, useColorModeValue } from "@chakra-ui/react";
import type { TablePreview } from "../../state/types";
import { SheetPreviews } from "./SheetPreviews";

interface UserMessageProps {
  content: string;
  tableData?: TablePreview[];
}

/** The question's bubble at the right edge, below the previews of the files sent with it. */
export function UserMessage({ content, tableData }: UserMessageProps) {
  const bubbleBg = useColorModeValue("#bee3f8", "#2b6cb0");
  return (
    <VStack w="100%" align="flex-end" spacing="0.5rem">
      {tableData && tableData.length > 0 && (
        <Box w="80%">
          <SheetPreviews tableData={tableData} />
        </Box>
      )}
      <Box
        py="0.625rem"
        px="1rem"
        borderRadius="0.75rem"
        borderTopRightRadius="0.375rem"
        borderWidth="1px"
        maxW="80%"
        bg={bubbleBg}
      >
        <Text>{content}</Text>
      </Box>
    </VStack>
  );
}
