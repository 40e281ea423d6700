// The page's one way to reach the host: one method per bridge command, each reply checked
// against the type the command promises, so a wrong reply fails with a clear text.
import type { ModelService } from "./modelService";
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

export interface Host {
  /** The code the service answers with. */
  ask(service: ModelService, question: ModelQuestion): Promise<string>;
  /** Gives up on an ask: the host closes its connection. Unknown or finished ids are no fault. */
  cancelAsk(askId: string): Promise<void>;
  /** The names of the models the Ollama server at `address` offers. */
  listOllamaModels(address: string): Promise<string[]>;
  /** The address the host sends a model request to. */
  requestAddress(service: ModelService): Promise<string>;
  openUrl(url: string): Promise<void>;
  /** The stored OpenAI key, or null when the credential store holds none. */
  loadOpenAIKey(): Promise<string | null>;
  /** Saves the key in the credential store; an empty text removes the entry. */
  saveOpenAIKey(key: string): Promise<void>;
  /**
   * Asks the user where to save a file (the system's save dialog, offering `name`) and writes
   * `data` there. Resolves with the written path, or null when the user cancelled.
   */
  saveFile(name: string, data: string, encoding?: SaveEncoding): Promise<string | null>;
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

const credential = (service: ModelService) => (service.provider === "openai" ? service.key : service.address);

export function createHost(transport: Transport): Host {
  return {
    ask: (service, question) =>
      call(
        transport,
        service.provider === "openai" ? "ask_openai" : "ask_ollama",
        { ...question, apiKeyOrPort: credential(service) },
        text,
      ),
    cancelAsk: async (askId) => void (await call(transport, "cancel_ask", { askId }, nothing)),
    listOllamaModels: (address) => call(transport, "list_ollama_models", { apiKeyOrPort: address }, texts),
    requestAddress: (service) =>
      call(
        transport,
        "request_address",
        service.provider === "openai" ? { service: "openai" } : { service: "ollama", address: service.address },
        text,
      ),
    openUrl: async (url) => void (await call(transport, "open_url", { url }, nothing)),
    loadOpenAIKey: () => call(transport, "load_openai_key", {}, textOrNothing),
    saveOpenAIKey: async (key) => void (await call(transport, "save_openai_key", { key }, nothing)),
    saveFile: (name, data, encoding = "text") => call(transport, "save_file", { name, data, encoding }, textOrNothing),
    storeRuntimeFile: async (name, data) => void (await call(transport, "store_runtime_file", { name, data }, nothing)),
    runtimeFilesSize: () => call(transport, "runtime_files_size", {}, count),
    removeRuntimeFiles: async () => void (await call(transport, "remove_runtime_files", {}, nothing)),
  };
}
