import { Box, Flex, HStack } from "@chakra-ui/react";
import { useEffect, useRef } from "react";
import { useConversationStore } from "../../state/conversationStore";
import { LumeraIcon } from "../icons";
import { GrowingCode } from "./CodeEditor";

/** An answer still being written: its code so far, read-only; it runs once the answer is complete. */
export function PendingCell({ code }: { code: string }) {
  const cellRef = useRef<HTMLDivElement>(null);
  useEffect(() => cellRef.current?.scrollIntoView?.({ block: "nearest" }), [code]);
  return (
    <HStack ref={cellRef} w="100%" spacing="0.75rem" align="flex-start" aria-busy="true" data-testid="pending-answer">
      <Flex boxSize="36px" borderRadius="full" borderWidth="1px" flexShrink={0} align="center" justify="center">
        <LumeraIcon />
      </Flex>
      <Box
        w="100%"
        minW={0}
        p="1rem"
        borderWidth="1px"
        borderStyle="dashed"
        borderRadius="0.75rem"
        borderTopLeftRadius="0.375rem"
        aria-label="Answer being written"
      >
        <GrowingCode code={code} />
      </Box>
    </HStack>
  );
}

/** The answers streaming in now, once their code has begun. */
export function PendingAnswers() {
  const pendingAsks = useConversationStore((state) => state.pendingAsks);
  return (
    <>
      {Object.entries(pendingAsks).map(([askId, { code }]) =>
        code === "" ? null : <PendingCell key={askId} code={code} />,
      )}
    </>
  );
}
