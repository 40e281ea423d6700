import { Button } from "@chakra-ui/react";
import { usePyodide } from "../../runtime/PyodideProvider";
import { useConversationStore } from "../../state/conversationStore";

export function ClearConversationButton() {
  const hasMessages = useConversationStore((state) => state.messages.length > 0);
  const clearConversation = useConversationStore((state) => state.clearConversation);
  const { pyodide } = usePyodide();

  if (!hasMessages) return null;
  return (
    <Button size="sm" variant="ghost" colorScheme="red" onClick={() => clearConversation(pyodide)}>
      Clear conversation
    </Button>
  );
}
