import { Button } from "@chakra-ui/react";
import { useRuntimeControls } from "../../runtime/PyodideProvider";
import { useConversationStore } from "../../state/conversationStore";

export function ClearConversationButton() {
  const hasMessages = useConversationStore((state) => state.messages.length > 0);
  const clearConversation = useConversationStore((state) => state.clearConversation);
  const { reset } = useRuntimeControls();

  // The next conversation gets a fresh runtime, so nothing an answer did (globals, replaced
  // built-ins, files) survives into it; the old runtime and its files end with it.
  const clear = () => {
    reset();
    void clearConversation();
  };

  if (!hasMessages) return null;
  return (
    <Button size="sm" variant="ghost" colorScheme="red" onClick={clear}>
      Clear conversation
    </Button>
  );
}
