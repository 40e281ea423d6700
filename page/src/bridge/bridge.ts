// The page's one way to reach the host. Views and procedures call these typed functions;
// only the transport below knows how a call travels.

export type CommandArgs = Record<string, unknown>;

export interface Transport {
  invoke(command: string, args: CommandArgs): Promise<unknown>;
}

export interface ModelQuestion {
  question: string;
  csvData: string;
  messages: string;
  apiKeyOrPort: string;
  /** Absent: the service's default model. */
  model?: string;
  /** Names the ask for cancelAsk. */
  askId?: string;
}

declare global {
  interface Window {
    __lumera?: Transport;
  }
}

// The host injects window.__lumera before any page script runs. Outside the app (the Vite
// dev server in a plain browser) every call fails with a clear text instead of hanging.
const hostTransport: Transport = {
  invoke(command, args) {
    const host = window.__lumera;
    if (!host) return Promise.reject("the desktop host is not available");
    return host.invoke(command, args);
  },
};

let transport: Transport = hostTransport;

/** Replaces the transport; tests use it to stand in for the host. */
export function setTransport(next: Transport | null): void {
  transport = next ?? hostTransport;
}

export function invoke(command: string, args: CommandArgs = {}): Promise<unknown> {
  return transport.invoke(command, args);
}

export function askOpenAI(q: ModelQuestion): Promise<string> {
  return invoke("ask_openai", { ...q }) as Promise<string>;
}

export function askOllama(q: ModelQuestion): Promise<string> {
  return invoke("ask_ollama", { ...q }) as Promise<string>;
}

/** Gives up on an ask: the host closes its connection. Unknown or finished ids are no fault. */
export function cancelAsk(askId: string): Promise<null> {
  return invoke("cancel_ask", { askId }) as Promise<null>;
}

/** The names of the models the Ollama server at `address` offers. */
export function listOllamaModels(address: string): Promise<string[]> {
  return invoke("list_ollama_models", { apiKeyOrPort: address }) as Promise<string[]>;
}

/** The address the host sends a model request to; for Ollama, built from the user's server address. */
export function requestAddress(service: "openai" | "ollama", ollamaAddress: string): Promise<string> {
  const args = service === "openai" ? { service } : { service, address: ollamaAddress };
  return invoke("request_address", args) as Promise<string>;
}

export function openUrl(url: string): Promise<null> {
  return invoke("open_url", { url }) as Promise<null>;
}

/** The stored OpenAI key, or null when the credential store holds none. */
export function loadOpenAIKey(): Promise<string | null> {
  return invoke("load_openai_key") as Promise<string | null>;
}

/** Saves the key in the credential store; an empty text removes the entry. */
export function saveOpenAIKey(key: string): Promise<null> {
  return invoke("save_openai_key", { key }) as Promise<null>;
}

export type SaveEncoding = "text" | "base64";

/**
 * Asks the user where to save a file (the system's save dialog, offering `name`) and writes
 * `data` there. Resolves with the written path, or null when the user cancelled.
 */
export function saveFile(name: string, data: string, encoding: SaveEncoding = "text"): Promise<string | null> {
  return invoke("save_file", { name, data, encoding }) as Promise<string | null>;
}
