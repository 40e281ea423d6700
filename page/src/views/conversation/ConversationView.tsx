import { Box, VStack } from "@chakra-ui/react";
import { useEffect, useRef, useState, type RefObject } from "react";
import { useConversationStore } from "../../state/conversationStore";
import { LumeraIcon } from "../icons";
import { ConversationEntry } from "./ConversationEntry";
import { createNearViewTracker, NearViewContext, type NearViewTracker } from "../nearView";
import { PendingAnswers } from "./PendingAnswers";

/** The conversation, oldest first, kept scrolled so the newest message is in sight. */
export function ConversationView() {
  const messages = useConversationStore((state) => state.messages);
  const opening = useConversationStore((state) => state.opening);
  const viewRef = useRef<HTMLDivElement>(null);
  const tracker = useNearViewTracker(viewRef);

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
        <NearViewContext.Provider value={tracker}>
          {/* A restored conversation's cells are drawn afresh, from their own saved code. */}
          <VStack key={opening} w="80%" maxW="800px" spacing="0.75rem" align="stretch" tabIndex={0}>
            {/* Entries are identified by position, so a cell keeps its edits as messages are added. */}
            {messages.map((_, index) => (
              <ConversationEntry key={index} index={index} />
            ))}
            <PendingAnswers />
          </VStack>
        </NearViewContext.Provider>
      )}
    </Box>
  );
}

/** Where IntersectionObserver is missing (tests), there is no tracker and everything is near. */
function useNearViewTracker(viewRef: RefObject<HTMLDivElement>): NearViewTracker | undefined {
  const [tracker, setTracker] = useState<NearViewTracker>();
  useEffect(() => {
    if (!viewRef.current || typeof IntersectionObserver !== "function") return;
    const made = createNearViewTracker(viewRef.current);
    setTracker(made);
    return () => made.disconnect();
  }, [viewRef]);
  return tracker;
}
