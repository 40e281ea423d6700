import { Box } from "@chakra-ui/react";
import { useEffect, useState } from "react";
import { isWaiting, useConversationStore, type ConversationState } from "../../state/conversationStore";
import { followAnswers, type ConversationSnapshot } from "./answerAnnouncements";

const snapshot = (state: ConversationState): ConversationSnapshot => ({
  messages: state.messages,
  waiting: isWaiting(state),
});

/**
 * A polite live region for screen readers: a short sentence when an answer arrives or fails,
 * rather than the whole cell. Each sentence is a new node, so a repeated one is read again.
 */
export function AnswerAnnouncer() {
  const [said, setSaid] = useState({ text: "", count: 0 });
  useEffect(() => {
    const follow = followAnswers(snapshot(useConversationStore.getState()));
    return useConversationStore.subscribe((state) => {
      const text = follow(snapshot(state));
      if (text) setSaid((last) => ({ text, count: last.count + 1 }));
    });
  }, []);
  return (
    <Box role="status" aria-live="polite" aria-atomic="true" data-testid="announcer" srOnly>
      <span key={said.count}>{said.text}</span>
    </Box>
  );
}
