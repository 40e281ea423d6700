// The shapes the host's saved-conversation commands answer with, and their checks. The host
// keeps records it does not interpret: a record's body is whatever the page stored.

export interface ConversationEntry {
  id: string;
  title: string;
  questions: number;
  /** Milliseconds since the epoch. */
  updated: number;
}

export interface ConversationList {
  /** One page of them, newest first. */
  conversations: ConversationEntry[];
  /** Where the next page starts, to pass back as `after`; null when this page is the last. */
  next: string | null;
  lastOpened: string | null;
  /** Set once a run, after the host found the store damaged and started a new one. */
  notice: string | null;
}

/** Which page to list: by default the host's first page. */
export interface ListRequest {
  /** From 1 to 200. */
  limit?: number;
  /** The `next` of the page before. */
  after?: string;
}

export interface StoredRecord {
  key: string;
  position: number;
  kind: string;
  body: unknown;
}

export interface StoredConversation extends ConversationEntry {
  records: StoredRecord[];
}

export interface ConversationChanges extends Omit<ConversationEntry, "updated"> {
  put: StoredRecord[];
  remove: string[];
}

export interface SaveReply {
  /** Outputs whose bodies the host replaced because the conversation grew too large. */
  dropped: string[];
}

export interface ChosenFile {
  name: string;
  path: string;
  size: number;
  modified: number;
  sha256: string;
}

export interface FileCheck {
  state: "same" | "changed" | "missing";
  size?: number;
  modified?: number;
  sha256?: string;
  /** Where the page fetches the file's bytes, this run only; present whenever the file exists. */
  url?: string;
}

export interface LocatedFile extends ChosenFile {
  url: string;
}

type Fields = Record<string, unknown>;

const isObject = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === "string";
const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const isTextOrNull = (value: unknown): value is string | null => value === null || isText(value);
const optional = (value: unknown, is: (value: unknown) => boolean) => value === undefined || is(value);

export const isConversationEntry = (value: unknown): value is ConversationEntry =>
  isObject(value) && isText(value.id) && isText(value.title) && isNumber(value.questions) && isNumber(value.updated);

export const isConversationList = (value: unknown): value is ConversationList =>
  isObject(value) &&
  Array.isArray(value.conversations) &&
  value.conversations.every(isConversationEntry) &&
  optional(value.next, isTextOrNull) &&
  optional(value.lastOpened, isTextOrNull) &&
  optional(value.notice, isTextOrNull);

const isStoredRecord = (value: unknown): value is StoredRecord =>
  isObject(value) && isText(value.key) && isNumber(value.position) && isText(value.kind) && "body" in value;

export const isStoredConversation = (value: unknown): value is StoredConversation =>
  isConversationEntry(value) && hasRecords(value);

const hasRecords = (value: unknown) =>
  isObject(value) && Array.isArray(value.records) && value.records.every(isStoredRecord);

export const isSaveReply = (value: unknown): value is SaveReply =>
  isObject(value) && Array.isArray(value.dropped) && value.dropped.every(isText);

export const isChosenFile = (value: unknown): value is ChosenFile =>
  isObject(value) &&
  isText(value.name) &&
  isText(value.path) &&
  isNumber(value.size) &&
  isNumber(value.modified) &&
  isText(value.sha256);

export const isChosenFiles = (value: unknown): value is ChosenFile[] =>
  Array.isArray(value) && value.every(isChosenFile);

export const isFileCheck = (value: unknown): value is FileCheck =>
  isObject(value) &&
  (value.state === "same" || value.state === "changed" || value.state === "missing") &&
  optional(value.size, isNumber) &&
  optional(value.modified, isNumber) &&
  optional(value.sha256, isText) &&
  optional(value.url, isText);

export const isLocatedFileOrNothing = (value: unknown): value is LocatedFile | null =>
  value === null || value === undefined || (isChosenFile(value) && isObject(value) && isText(value.url));
