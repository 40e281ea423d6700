// Why the runtime could not be loaded, in one line: the first line of the last attempt's
// failure, as a sentence.
import { errorText } from "../utils/errorText";

const MAX_LENGTH = 200;

export function loadFailureReason(error: unknown): string {
  const line = errorText(error)
    .split("\n")
    .map((part) => part.trim())
    .find((part) => part !== "");
  if (!line) return "The reason is unknown.";
  const cut = line.length > MAX_LENGTH ? `${line.slice(0, MAX_LENGTH - 1)}…` : line;
  const sentence = cut[0].toUpperCase() + cut.slice(1);
  return /[.!?…]$/.test(sentence) ? sentence : `${sentence}.`;
}
