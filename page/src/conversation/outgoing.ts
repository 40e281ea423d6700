// What one question sends, as the user reviews it and as the summaries travel.
import type { ModelService } from "../bridge/modelService";
import type { FileInfo, Message, OutgoingRequest } from "../state/types";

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

// Each message's JSON text while the message stands: the store replaces a message rather than
// changing it, so a long conversation is written out again only as far as it is new.
const messageTexts = new WeakMap<Message, string>();

/**
 * The conversation as the model service reads it: each message's role and content, as
 * JSON.stringify writes them. Previews and outputs stay in the page: they are data, and a long
 * conversation's charts would make every question megabytes long.
 */
export function conversationJson(messages: readonly Message[]): string {
  const texts = messages.map((message) => {
    let text = messageTexts.get(message);
    if (text === undefined) {
      text = JSON.stringify({ role: message.role, content: message.content });
      messageTexts.set(message, text);
    }
    return text;
  });
  return `[${texts.join(",")}]`;
}
