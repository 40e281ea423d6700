import { Button } from "@chakra-ui/react";
import { useShelf } from "../../saved/ShelfContext";
import { useConversationStore } from "../../state/conversationStore";

export function ClearConversationButton() {
  const hasMessages = useConversationStore((state) => state.messages.length > 0);
  const shelf = useShelf();

  if (!hasMessages) return null;
  return (
    <Button size="sm" variant="ghost" colorScheme="red" onClick={() => void shelf.clear()}>
      Clear conversation
    </Button>
  );
}
