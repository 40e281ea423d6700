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
