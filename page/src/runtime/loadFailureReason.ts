// Why the runtime could not be loaded, in one line the user can act on.
import { errorText } from "../utils/errorText";

const MAX_LENGTH = 200;

export function loadFailureReason(error: unknown): string {
  const text = errorText(error);
  // The web view reports an unreachable address as a bare TypeError from fetch.
  if (error instanceof TypeError && /load failed|network|connect/i.test(text)) {
    return "The network cannot be reached.";
  }
  const line = text.split("\n").find((part) => part.trim() !== "")?.trim() ?? "Unknown failure.";
  return line.length > MAX_LENGTH ? `${line.slice(0, MAX_LENGTH - 1)}…` : line;
}
