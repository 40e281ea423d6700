// What a saved conversation is made of: one record per question, answer, output, edit, review
// record, file summary and file identity, so that each change is written on its own. Bodies
// read back are checked field by field: a record becomes shown content only in a known shape.
import type { StoredRecord } from "../bridge/savedReplies";
import type { RestoredConversation, SentRecord } from "../state/conversationStore";
import type { FileIdentity } from "../state/savedFiles";
import type { FileInfo, Message, OutgoingRequest, RunResult, TablePreview } from "../state/types";

export const NOT_KEPT_TEXT = "Output not kept: too large";
const TITLE_LENGTH = 60;

export const messageKey = (index: number) => `message:${index}`;
export const outputKey = (index: number) => `output:${index}`;
export const editKey = (index: number) => `edit:${index}`;
export const sentKey = (index: number) => `sent:${index}`;
export const summaryKey = (name: string) => `summary:${name}`;
export const fileKey = (name: string) => `file:${name}`;

/** The first question, shortened. */
export function titleOf(messages: readonly Message[]): string {
  const first =
    messages
      .find((message) => message.role === "user")
      ?.content.trim()
      .replace(/\s+/g, " ") ?? "";
  if (first.length <= TITLE_LENGTH) return first;
  // Cut at a word where one is near.
  const cut = first.slice(0, TITLE_LENGTH - 1);
  const space = cut.lastIndexOf(" ");
  return `${(space > TITLE_LENGTH / 2 ? cut.slice(0, space) : cut).trimEnd()}…`;
}

export const questionCount = (messages: readonly Message[]) =>
  messages.filter((message) => message.role === "user").length;

export function messageRecord(index: number, message: Message): StoredRecord {
  const { role, content, tableData } = message;
  return {
    key: messageKey(index),
    position: index,
    kind: role === "user" ? "question" : "answer",
    body: tableData ? { role, content, tableData } : { role, content },
  };
}

export const outputRecord = (index: number, output: RunResult): StoredRecord => ({
  key: outputKey(index),
  position: index,
  kind: "output",
  body: output,
});

export const editRecord = (index: number, code: string): StoredRecord => ({
  key: editKey(index),
  position: index,
  kind: "edit",
  body: { code },
});

export const sentRecord = ({ messageIndex, outgoing }: SentRecord): StoredRecord => ({
  key: sentKey(messageIndex),
  position: messageIndex,
  kind: "sent",
  body: outgoing,
});

export const summaryRecord = (position: number, info: FileInfo): StoredRecord => ({
  key: summaryKey(info.name),
  position,
  kind: "summary",
  body: { name: info.name, info: info.info },
});

export const fileRecord = (position: number, file: FileIdentity): StoredRecord => ({
  key: fileKey(file.name),
  position,
  kind: "file",
  body: file,
});

type Fields = Record<string, unknown>;
const isObject = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === "string";
const isCount = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

function readPreview(value: unknown): TablePreview | undefined {
  if (!isObject(value) || !isText(value.name) || !Array.isArray(value.data)) return undefined;
  const rows = value.data
    .filter(Array.isArray)
    .map((row: unknown[]) =>
      row.map((cell) => (["string", "number", "boolean"].includes(typeof cell) || cell === null ? cell : undefined)),
    ) as TablePreview["data"];
  return isText(value.sheet) ? { name: value.name, sheet: value.sheet, data: rows } : { name: value.name, data: rows };
}

function readMessage(body: unknown): Message | undefined {
  if (!isObject(body) || (body.role !== "user" && body.role !== "assistant") || !isText(body.content)) return undefined;
  if (!Array.isArray(body.tableData)) return { role: body.role, content: body.content };
  const tableData = body.tableData.map(readPreview).filter((preview) => preview !== undefined);
  return { role: body.role, content: body.content, tableData };
}

const RESULT_TYPES: ReadonlySet<unknown> = new Set(["string", "plotly", "image", "error"]);

function readOutput(body: unknown): RunResult | undefined {
  if (isObject(body) && body.notKept === true) return { type: "string", data: NOT_KEPT_TEXT };
  if (!isObject(body) || !RESULT_TYPES.has(body.type) || !isText(body.data)) return undefined;
  const output: RunResult = { type: body.type as RunResult["type"], data: body.data };
  if (isText(body.printed)) output.printed = body.printed;
  if (isCount(body.rows) && isCount(body.columns)) {
    output.rows = body.rows;
    output.columns = body.columns;
  }
  if (body.codeError === true) output.codeError = true;
  return output;
}

function readOutgoing(body: unknown): OutgoingRequest | undefined {
  if (!isObject(body) || !isText(body.service) || !isText(body.address) || !isText(body.question)) return undefined;
  if (!Array.isArray(body.summaries) || !isCount(body.earlierMessages)) return undefined;
  const summaries = body.summaries.filter(
    (pair): pair is [string, string] => Array.isArray(pair) && pair.length === 2 && pair.every(isText),
  );
  const { service, address, question, earlierMessages } = body;
  return { service, address, question, summaries, earlierMessages };
}

export function readFileIdentity(body: unknown): FileIdentity | undefined {
  if (!isObject(body) || !isText(body.name) || !isCount(body.size) || !isText(body.sha256)) return undefined;
  const modified = typeof body.modified === "number" && Number.isFinite(body.modified) ? body.modified : 0;
  const identity: FileIdentity = { name: body.name, size: body.size, modified, sha256: body.sha256 };
  if (isText(body.path) && body.path !== "") identity.path = body.path;
  return identity;
}

export interface ReadConversation extends RestoredConversation {
  files: FileIdentity[];
}

const byPosition = (a: StoredRecord, b: StoredRecord) => a.position - b.position;

/** The conversation the records describe; records of unknown kinds or shapes are left out. */
export function readConversation(records: readonly StoredRecord[]): ReadConversation {
  const messages: Message[] = [];
  const outputs = new Map<number, RunResult>();
  const edits: Record<number, string> = {};
  const filesInfo: FileInfo[] = [];
  const files: FileIdentity[] = [];
  let lastSent: SentRecord | undefined;
  const index = (record: StoredRecord) => (isCount(record.position) ? record.position : -1);

  for (const record of [...records].sort(byPosition)) {
    const body = record.body;
    switch (record.kind) {
      case "question":
      case "answer": {
        const message = readMessage(body);
        // Positions are dense from 0; anything out of order is left out rather than misplaced.
        if (message && index(record) === messages.length) messages.push(message);
        break;
      }
      case "output": {
        const output = readOutput(body);
        if (output) outputs.set(index(record), output);
        break;
      }
      case "edit":
        if (isObject(body) && isText(body.code)) edits[index(record)] = body.code;
        break;
      case "sent": {
        const outgoing = readOutgoing(body);
        if (outgoing && (!lastSent || index(record) >= lastSent.messageIndex))
          lastSent = { messageIndex: index(record), outgoing };
        break;
      }
      case "summary":
        if (isObject(body) && isText(body.name) && isText(body.info))
          filesInfo.push({ name: body.name, info: body.info });
        break;
      case "file": {
        const identity = readFileIdentity(body);
        if (identity) files.push(identity);
        break;
      }
    }
  }
  const shown = messages.map((message, at) => {
    const output = outputs.get(at);
    return output && message.role === "assistant" ? { ...message, output } : message;
  });
  const keptEdits = Object.fromEntries(
    Object.entries(edits).filter(([at]) => shown[Number(at)]?.role === "assistant"),
  ) as Record<number, string>;
  const sent = lastSent && shown[lastSent.messageIndex]?.role === "user" ? lastSent : undefined;
  return { messages: shown, filesInfo, lastSent: sent, edits: keptEdits, files };
}
