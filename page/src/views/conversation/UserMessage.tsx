import { Box, Button, Text, VStack, useColorModeValue } from "@chakra-ui/react";
import { useState } from "react";
import { useConversationStore } from "../../state/conversationStore";
import type { TablePreview } from "../../state/types";
import { OutgoingDialog } from "../outgoing/OutgoingDialog";
import { SheetPreviews } from "./SheetPreviews";

interface UserMessageProps {
  index: number;
  content: string;
  tableData?: TablePreview[];
}

/** Under the last question sent: what went to the model service with it. */
function WhatWasSent({ index }: { index: number }) {
  // Only this question's record: a later question's send redraws its own message, not every one.
  const lastSent = useConversationStore((state) =>
    state.lastSent?.messageIndex === index ? state.lastSent : undefined,
  );
  const [isOpen, setIsOpen] = useState(false);
  if (!lastSent) return null;
  return (
    <>
      <Button size="xs" variant="link" color="link" fontWeight="normal" onClick={() => setIsOpen(true)}>
        What was sent
      </Button>
      {isOpen && <OutgoingDialog outgoing={lastSent.outgoing} onClose={() => setIsOpen(false)} />}
    </>
  );
}

/** The question's bubble at the right edge, below the previews of the files sent with it. */
export function UserMessage({ index, content, tableData }: UserMessageProps) {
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
      <WhatWasSent index={index} />
    </VStack>
  );
}
