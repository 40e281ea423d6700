import { STOPPED_TEXT } from "../../runtime/procedures";
import type { Message } from "../../state/types";

export interface ConversationSnapshot {
  messages: readonly Message[];
  /** Whether some question still waits for its answer. */
  waiting: boolean;
}

function arrived(message: Message): string {
  const output = message.output;
  if (output?.type === "error") {
    if (output.data === STOPPED_TEXT) return "The answer's run was stopped.";
    return output.codeError ? "An answer arrived; its code failed." : "An answer arrived; its code could not run.";
  }
  if (output?.type === "plotly") return "An answer arrived: a chart.";
  if (output?.type === "image") return "An answer arrived: an image.";
  if (output?.data.startsWith("<table")) return "An answer arrived: a table.";
  return "An answer arrived.";
}

/**
 * Follows the conversation and says, in one short sentence, when a question's answer has come
 * (once its first run has ended) or when waiting ended without one. Re-runs say nothing.
 */
export function followAnswers(initial: ConversationSnapshot): (next: ConversationSnapshot) => string | undefined {
  let previous = initial;
  let countAtAsk = initial.messages.length;
  return (next) => {
    const before = previous;
    previous = next;
    if (next.messages.length < before.messages.length) countAtAsk = next.messages.length;
    if (!before.waiting && next.waiting) countAtAsk = before.messages.length;

    const last = next.messages.at(-1);
    const isNew = (index: number) => index >= before.messages.length || before.messages[index]?.output === undefined;
    if (last?.role === "assistant" && last.output && isNew(next.messages.length - 1)) return arrived(last);
    if (before.waiting && !next.waiting) {
      const answered = next.messages.slice(countAtAsk).some((message) => message.role === "assistant");
      if (!answered) return "No answer arrived.";
    }
    return undefined;
  };
}
