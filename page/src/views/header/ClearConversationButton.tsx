import { Button } from "@chakra-ui/react";
import { useConversation } from "../../conversation/ConversationContext";
import { useConversationStore } from "../../state/conversationStore";

export function ClearConversationButton() {
  const hasMessages = useConversationStore((state) => state.messages.length > 0);
  const conversation = useConversation();

  if (!hasMessages) return null;
  return (
    <Button size="sm" variant="ghost" colorScheme="red" onClick={conversation.clear}>
      Clear conversation
    </Button>
  );
}
