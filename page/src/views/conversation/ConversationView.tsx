import { Box, VStack } from "@chakra-ui/react";
import { useEffect, useRef } from "react";
import { useConversationStore } from "../../state/conversationStore";
import { LumeraIcon } from "../icons";
import { CodeCell } from "./CodeCell";
import { PendingAnswers } from "./PendingAnswers";
import { UserMessage } from "./UserMessage";

/** The conversation, oldest first, kept scrolled so the newest message is in sight. */
export function ConversationView() {
  const messages = useConversationStore((state) => state.messages);
  const viewRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const view = viewRef.current;
    if (view) view.scrollTop = view.scrollHeight;
  }, [messages]);

  return (
    <Box
      ref={viewRef}
      position="relative"
      flex="1"
      minH={0}
      minW={0}
      w="100%"
      py="1rem"
      overflowY="auto"
      display="flex"
      flexDirection="column"
      alignItems="center"
    >
      {messages.length === 0 ? (
        <Box position="absolute" top="40%" left="50%" transform="translate(-50%, -50%)" lineHeight={0}>
          <LumeraIcon boxSize="56px" />
        </Box>
      ) : (
        <VStack w="80%" maxW="800px" spacing="0.75rem" align="stretch" tabIndex={0}>
          {messages.map((message, index) =>
            // Entries are identified by position, so a cell keeps its edits as messages are added.
            message.role === "user" ? (
              <UserMessage key={index} index={index} content={message.content} tableData={message.tableData} />
            ) : (
              <CodeCell key={index} index={index} content={message.content} output={message.output} />
            ),
          )}
          <PendingAnswers />
        </VStack>
      )}
    </Box>
  );
}
