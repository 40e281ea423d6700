import { Button } from "@chakra-ui/react";
import { useConversation } from "../../conversation/ConversationContext";
import { isWaiting, useConversationStore } from "../../state/conversationStore";

/** "Run all": every answer's code again, in order, once there is an answer. */
export function RunAllButton() {
  const hasAnswers = useConversationStore((state) => state.messages.some((message) => message.role === "assistant"));
  const busy = useConversationStore((state) => isWaiting(state) || Object.keys(state.runs).length > 0);
  const conversation = useConversation();
  if (!hasAnswers) return null;
  return (
    <Button size="sm" variant="ghost" isDisabled={busy} onClick={() => void conversation.runAll()}>
      Run all
    </Button>
  );
}
