// The page's one way to reach the host: one method per bridge command, each reply checked
// against the type the command promises, so a wrong reply fails with a clear text.
import type { ModelService } from "./modelService";
import {
  isChosenFiles,
  isConversationList,
  isFileCheck,
  isLocatedFileOrNothing,
  isSaveReply,
  isStoredConversation,
  type ChosenFile,
  type ConversationChanges,
  type ConversationList,
  type FileCheck,
  type ListRequest,
  type LocatedFile,
  type SaveReply,
  type StoredConversation,
} from "./savedReplies";
import type { CommandArgs, Transport } from "./transport";

export interface ModelQuestion {
  question: string;
  csvData: string;
  messages: string;
  /** Absent: the service's default model. */
  model?: string;
  /** Names the ask for cancelAsk. */
  askId?: string;
}

export type SaveEncoding = "text" | "base64";

/** The code so far of an answer still being written, decoded from the reply as it arrives. */
export type AskProgress = (askId: string, code: string) => void;

export interface Host {
  /** The code the service answers with. */
  ask(service: ModelService, question: ModelQuestion): Promise<string>;
  /** Calls `listener` as named asks grow; the returned function stops it. */
  onAskProgress(listener: AskProgress): () => void;
  /** Gives up on an ask: the host closes its connection. Unknown or finished ids are no fault. */
  cancelAsk(askId: string): Promise<void>;
  /** The names of the models the Ollama server at `address` offers. */
  listOllamaModels(address: string): Promise<string[]>;
  /** The names of the models an OpenAI-compatible server offers; an empty key sends none. */
  listCompatibleModels(address: string, key: string): Promise<string[]>;
  /** The address the host sends a model request to. */
  requestAddress(service: ModelService): Promise<string>;
  openUrl(url: string): Promise<void>;
  /** The stored OpenAI key, or null when the credential store holds none. */
  loadOpenAIKey(): Promise<string | null>;
  /** Saves the key in the credential store; an empty text removes the entry. */
  saveOpenAIKey(key: string): Promise<void>;
  /** The same for the OpenAI-compatible server's key, kept under its own entry. */
  loadCompatibleKey(): Promise<string | null>;
  saveCompatibleKey(key: string): Promise<void>;
  /**
   * Asks the user where to save a file (the system's save dialog, offering `name`) and writes
   * `data` there. Resolves with the written path, or null when the user cancelled.
   */
  saveFile(name: string, data: string, encoding?: SaveEncoding): Promise<string | null>;
  /** A page of the saved conversations, newest first. */
  listConversations(request?: ListRequest): Promise<ConversationList>;
  /** A saved conversation's records by position; it becomes the last opened. */
  loadConversation(id: string): Promise<StoredConversation>;
  /** Writes changed records and removes others in one step; creates the conversation on its first save. */
  saveConversation(changes: ConversationChanges): Promise<SaveReply>;
  deleteConversation(id: string): Promise<void>;
  deleteAllConversations(): Promise<void>;
  /** The files chosen in the last file chooser the page opened, with their paths. */
  chosenFiles(): Promise<ChosenFile[]>;
  /** Whether the file at `path` is still the one recorded. */
  checkFile(path: string, size: number, sha256: string): Promise<FileCheck>;
  /** Asks the user where `name` is now; null when cancelled. */
  locateFile(name: string): Promise<LocatedFile | null>;
  /**
   * Keeps one of the Python runtime's files on this computer: `name` is "<sha256>-<file name>",
   * `data` its bytes in base64. The host refuses bytes that do not match the digest.
   */
  storeRuntimeFile(name: string, data: string): Promise<void>;
  /** How many bytes of the runtime's files are kept on this computer. */
  runtimeFilesSize(): Promise<number>;
  /** Removes the kept runtime files; the next start downloads them again. */
  removeRuntimeFiles(): Promise<void>;
}

interface ReplyType<T> {
  name: string;
  is: (reply: unknown) => reply is T;
}

const text: ReplyType<string> = { name: "a text", is: (reply): reply is string => typeof reply === "string" };
const nothing: ReplyType<null> = {
  name: "nothing",
  is: (reply): reply is null => reply === null || reply === undefined,
};
const count: ReplyType<number> = {
  name: "a number",
  is: (reply): reply is number => typeof reply === "number" && Number.isFinite(reply) && reply >= 0,
};
const textOrNothing: ReplyType<string | null> = {
  name: "a text or nothing",
  is: (reply): reply is string | null => text.is(reply) || nothing.is(reply),
};
const texts: ReplyType<string[]> = {
  name: "a list of texts",
  is: (reply): reply is string[] => Array.isArray(reply) && reply.every(text.is),
};

const shaped = <T>(name: string, is: (reply: unknown) => reply is T): ReplyType<T> => ({ name, is });

function describeReply(reply: unknown): string {
  if (reply === null || reply === undefined) return "nothing";
  if (Array.isArray(reply)) return "a list";
  if (typeof reply === "string") return "a text";
  if (typeof reply === "object") return "an object";
  return `a ${typeof reply}`;
}

async function call<T>(transport: Transport, command: string, args: CommandArgs, type: ReplyType<T>): Promise<T> {
  const reply = await transport.invoke(command, args);
  if (!type.is(reply)) throw new Error(`the host answered ${command} with ${describeReply(reply)}, not ${type.name}`);
  // A missing reply of a command that answers nothing is read as null.
  return (reply ?? null) as T;
}

// Each command's own arguments for its service; the bridge's names stay as they are.
function serviceArgs(service: ModelService): [string, CommandArgs] {
  switch (service.provider) {
    case "openai":
      return ["ask_openai", { apiKeyOrPort: service.key }];
    case "ollama":
      return ["ask_ollama", { apiKeyOrPort: service.address }];
    case "compatible":
      return ["ask_compatible", { address: service.address, ...(service.key ? { apiKey: service.key } : {}) }];
  }
}

function addressArgs(service: ModelService): CommandArgs {
  return service.provider === "openai"
    ? { service: "openai" }
    : { service: service.provider, address: service.address };
}

// A pushed event is checked like a reply: one of another shape is dropped.
function isProgress(event: unknown): event is { askId: string; code: string } {
  if (typeof event !== "object" || event === null) return false;
  const { askId, code } = event as Record<string, unknown>;
  return typeof askId === "string" && typeof code === "string";
}

export function createHost(transport: Transport): Host {
  const progressListeners = new Set<AskProgress>();
  transport.listen?.((event) => {
    if (!isProgress(event)) return;
    for (const listener of progressListeners) listener(event.askId, event.code);
  });
  return {
    onAskProgress(listener) {
      progressListeners.add(listener);
      return () => void progressListeners.delete(listener);
    },
    ask: (service, question) => {
      const [command, args] = serviceArgs(service);
      return call(transport, command, { ...question, ...args }, text);
    },
    cancelAsk: async (askId) => void (await call(transport, "cancel_ask", { askId }, nothing)),
    listOllamaModels: (address) => call(transport, "list_ollama_models", { apiKeyOrPort: address }, texts),
    listCompatibleModels: (address, key) =>
      call(transport, "list_compatible_models", { address, ...(key ? { apiKey: key } : {}) }, texts),
    requestAddress: (service) => call(transport, "request_address", addressArgs(service), text),
    openUrl: async (url) => void (await call(transport, "open_url", { url }, nothing)),
    loadOpenAIKey: () => call(transport, "load_openai_key", {}, textOrNothing),
    saveOpenAIKey: async (key) => void (await call(transport, "save_openai_key", { key }, nothing)),
    loadCompatibleKey: () => call(transport, "load_compatible_key", {}, textOrNothing),
    saveCompatibleKey: async (key) => void (await call(transport, "save_compatible_key", { key }, nothing)),
    saveFile: (name, data, encoding = "text") => call(transport, "save_file", { name, data, encoding }, textOrNothing),
    listConversations: async (request = {}) => {
      const list = await call(
        transport,
        "list_conversations",
        { ...request },
        shaped("a conversation list", isConversationList),
      );
      return {
        conversations: list.conversations,
        next: list.next ?? null,
        lastOpened: list.lastOpened ?? null,
        notice: list.notice ?? null,
      };
    },
    loadConversation: (id) =>
      call(transport, "load_conversation", { id }, shaped("a saved conversation", isStoredConversation)),
    saveConversation: (changes) =>
      call(transport, "save_conversation", { ...changes }, shaped("a list of dropped records", isSaveReply)),
    deleteConversation: async (id) => void (await call(transport, "delete_conversation", { id }, nothing)),
    deleteAllConversations: async () => void (await call(transport, "delete_all_conversations", {}, nothing)),
    chosenFiles: () => call(transport, "chosen_files", {}, shaped("a list of chosen files", isChosenFiles)),
    checkFile: (path, size, sha256) =>
      call(transport, "check_file", { path, size, sha256 }, shaped("a file check", isFileCheck)),
    locateFile: (name) =>
      call(transport, "locate_file", { name }, shaped("a located file or nothing", isLocatedFileOrNothing)),
    storeRuntimeFile: async (name, data) => void (await call(transport, "store_runtime_file", { name, data }, nothing)),
    runtimeFilesSize: () => call(transport, "runtime_files_size", {}, count),
    removeRuntimeFiles: async () => void (await call(transport, "remove_runtime_files", {}, nothing)),
  };
}
