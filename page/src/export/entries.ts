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

export interface ErrorParts {
  name: string;
  value: string;
  lines: string[];
}

/**
 * Splits an error result's text the way Python reports an exception: the last line of the form
 * "Name: message" names it, and every line is kept as the traceback.
 */
export function errorParts(text: string): ErrorParts {
  const body = text.startsWith("Error: ") ? text.slice("Error: ".length) : text;
  const lines = body.replace(/\s+$/, "").split("\n");
  for (let i = lines.length - 1; i >= 0; i--) {
    const match = /^([A-Za-z_][\w.]*)(?:: (.*))?$/.exec(lines[i]);
    // A bare name counts only as the last line, as in "SystemExit" raised without a message.
    if (match && (match[2] !== undefined || i === lines.length - 1))
      return { name: match[1], value: match[2] ?? "", lines };
  }
  return { name: "Error", value: body.trim(), lines };
}

/** The first line of an error, for a one-line mention. */
export function errorSummary(text: string): string {
  const { name, value } = errorParts(text);
  return value === "" ? name : `${name}: ${value.split("\n")[0]}`;
}
