import { Box } from "@chakra-ui/react";
import { memo, useContext, useLayoutEffect, useRef, useState } from "react";
import { useMessage } from "../../state/conversationStore";
import { CodeCell } from "./CodeCell";
import { EntryNearContext, NearViewContext } from "../nearView";
import { UserMessage } from "./UserMessage";

/**
 * One message of the conversation. It reads only its own message, so a change to another
 * message (or a new one) leaves it as drawn; far out of view its charts and grids give way to
 * placeholders of their size.
 */
export const ConversationEntry = memo(function ConversationEntry({ index }: { index: number }) {
  const message = useMessage(index);
  const near = useNear();
  if (!message) return null;
  return (
    <Box ref={near.ref}>
      <EntryNearContext.Provider value={near.value}>
        {message.role === "user" ? (
          <UserMessage index={index} content={message.content} tableData={message.tableData} />
        ) : (
          <CodeCell index={index} content={message.content} output={message.output} />
        )}
      </EntryNearContext.Provider>
    </Box>
  );
});

function useNear() {
  const tracker = useContext(NearViewContext);
  const ref = useRef<HTMLDivElement>(null);
  const [value, setValue] = useState(tracker === undefined);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!tracker || !element) return;
    // Settled before the first paint, so an entry appearing in view never shows a placeholder.
    setValue(tracker.isNear(element));
    return tracker.track(element, setValue);
  }, [tracker]);
  return { ref, value };
}
