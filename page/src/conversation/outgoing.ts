// What one question sends, as the user reviews it and as the summaries travel.
import type { ModelService } from "../bridge/modelService";
import type { FileInfo, OutgoingRequest } from "../state/types";

export interface OutgoingParts {
  service: ModelService;
  address: string;
  question: string;
  /** The summaries of earlier files, oldest first. */
  knownFiles: readonly FileInfo[];
  /** This question's files with their summaries; a name seen before replaces its summary in place. */
  summarized: ReadonlyArray<[string, string]>;
  earlierMessages: number;
}

const SERVICE_NAMES = { openai: "OpenAI", ollama: "Ollama", compatible: "OpenAI-compatible server" } as const;

export function outgoingRequest(parts: OutgoingParts): OutgoingRequest {
  const summaries = new Map<string, string>();
  for (const { name, info } of parts.knownFiles) summaries.set(name, info);
  for (const [name, info] of parts.summarized) summaries.set(name, info);
  return {
    service: SERVICE_NAMES[parts.service.provider],
    address: parts.address,
    question: parts.question,
    summaries: [...summaries],
    earlierMessages: parts.earlierMessages,
  };
}

/** JSON object text that keeps the entries' order, which a plain object would not for numeric names. */
export function summariesJson(summaries: OutgoingRequest["summaries"]): string {
  const members = summaries.map(([name, info]) => `${JSON.stringify(name)}:${JSON.stringify(info)}`);
  return `{${members.join(",")}}`;
}
