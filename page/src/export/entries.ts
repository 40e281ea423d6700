// What an export is made of: the questions and the answers' cells in conversation order.
import type { Message, RunResult } from "../state/types";

export type ExportEntry = { kind: "question"; text: string } | { kind: "answer"; code: string; output?: RunResult };

/** Each answer with the code its cell holds now, edits included, where a cell is shown. */
export function exportEntries(
  messages: readonly Message[],
  cellCode: (index: number) => string | undefined,
): ExportEntry[] {
  return messages.map((message, index) =>
    message.role === "user"
      ? { kind: "question", text: message.content }
      : { kind: "answer", code: cellCode(index) ?? message.content, output: message.output },
  );
}
