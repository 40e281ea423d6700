import { Box } from "@chakra-ui/react";
import { memo, useContext, useLayoutEffect, useRef, useState } from "react";
import { useMessage } from "../../state/conversationStore";
import { CodeCell } from "./CodeCell";
import { EntryNearContext, NearViewContext } from "../nearView";
import { UserMessage } from "./UserMessage";

/**
 * One message of the conversation. It reads only its own message, so a change to another
 * message (or a new one) leaves it as drawn; far out of view its live parts give way to
 * placeholders, and the browser skips its layout and painting.
 */
export const ConversationEntry = memo(function ConversationEntry({ index }: { index: number }) {
  const message = useMessage(index);
  const near = useNear();
  if (!message) return null;
  return (
    <Box ref={near.ref} sx={SKIPPED_WHEN_OFF_SCREEN}>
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

// The last size the entry was drawn at stands in for it while it is skipped, so the scroll
// height stays put.
const SKIPPED_WHEN_OFF_SCREEN = { contentVisibility: "auto", containIntrinsicSize: "auto 300px" };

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
