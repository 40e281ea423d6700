// The settings that survive a restart: the provider, the Ollama and server addresses, the model of
// each provider and the fixing choice in the page storage, the OpenAI key and the server's key in the
// system credential store (reached through the host).
import { create, type StoreApi, type UseBoundStore } from "zustand";
import type { ModelService, ProviderName } from "../bridge/modelService";

export const DEFAULT_OLLAMA_ADDRESS = "http://127.0.0.1:11434";
export const DEFAULT_MODEL_PROVIDER: ProviderName = "openai";
export const DEFAULT_OPENAI_MODEL = "gpt-4o";
export const DEFAULT_OLLAMA_MODEL = "llama3";

const PROVIDER_ENTRY = "modelProvider";
const ADDRESS_ENTRY = "ollamaPort";
const OPENAI_MODEL_ENTRY = "openaiModel";
const OLLAMA_MODEL_ENTRY = "ollamaModel";
const SERVER_ADDRESS_ENTRY = "compatibleAddress";
const SERVER_MODEL_ENTRY = "compatibleModel";
const AUTO_FIX_ENTRY = "fixFailedCode";
const REVIEW_ENTRY = "reviewBeforeSending";
const NETWORK_ENTRY = "allowCodeNetwork";
const KEEP_ENTRY = "keepConversations";
// Older builds kept the key in the page storage; it is moved once and then removed.
const LEGACY_KEY_ENTRY = "openaiApiKey";

export interface SettingsState {
  modelProvider: ProviderName;
  openAIKey: string | undefined;
  ollamaPort: string;
  openAIModel: string;
  ollamaModel: string;
  /** An OpenAI-compatible server: its API's base address, its key (absent or empty: none) and model. */
  serverAddress: string;
  serverKey: string | undefined;
  /** Empty: the request names no model and the server uses its own. */
  serverModel: string;
  setServerAddress: (address: string) => void;
  /** As setOpenAIKey, in the server key's own entry. */
  setServerKey: (key: string) => Promise<void>;
  setServerModel: (model: string) => void;
  /** Whether a failed answer is sent back once to be fixed without a press. */
  fixAutomatically: boolean;
  /**
   * The key takes effect at once; the promise tells whether the credential store kept it (a
   * failed write leaves the key for this session only).
   */
  setOpenAIKey: (key: string) => Promise<void>;
  setOllamaPort: (address: string) => void;
  setModelProvider: (provider: ProviderName) => void;
  /** An empty name (after trimming) removes the entry, so the default applies again. */
  setOpenAIModel: (model: string) => void;
  setOllamaModel: (model: string) => void;
  setFixAutomatically: (flag: boolean) => void;
  /** Show what a question will send before sending it; on until the user turns it off. */
  reviewBeforeSending: boolean;
  /** Let code from answers open network connections; off unless the user turns it on. */
  allowCodeNetwork: boolean;
  setReviewBeforeSending: (flag: boolean) => void;
  setAllowCodeNetwork: (flag: boolean) => void;
  /** Save conversations on this computer; on until the user turns it off. */
  keepConversations: boolean;
  setKeepConversations: (flag: boolean) => void;
}

export interface CredentialStore {
  load(): Promise<string | null>;
  save(key: string): Promise<unknown>;
}

export interface SettingsDependencies {
  storage: Storage;
  /** Absent until the page is assembled: see connectCredentials. */
  credentials?: CredentialStore;
  serverCredentials?: CredentialStore;
}

export type SettingsStore = UseBoundStore<StoreApi<SettingsState>> & {
  /** Reads the stored keys and saves later keys in `credentials` and `serverCredentials`. */
  connectCredentials: (credentials: CredentialStore, serverCredentials?: CredentialStore) => void;
};

/** Any stored value other than "openai" and "compatible" selects Ollama. */
export function toProvider(value: string): ProviderName {
  return value === "openai" || value === "compatible" ? value : "ollama";
}

/** The service the settings choose, or undefined while it lacks its key or address. */
export function chosenService(
  settings: Pick<SettingsState, "modelProvider" | "openAIKey" | "ollamaPort" | "serverAddress" | "serverKey">,
): ModelService | undefined {
  switch (settings.modelProvider) {
    case "openai":
      return settings.openAIKey ? { provider: "openai", key: settings.openAIKey } : undefined;
    case "ollama":
      return settings.ollamaPort ? { provider: "ollama", address: settings.ollamaPort } : undefined;
    case "compatible":
      return settings.serverAddress
        ? { provider: "compatible", address: settings.serverAddress, key: settings.serverKey ?? "" }
        : undefined;
  }
}

/** The model the chosen provider asks; undefined leaves it to the server. */
export function chosenModel(
  settings: Pick<SettingsState, "modelProvider" | "openAIModel" | "ollamaModel" | "serverModel">,
): string | undefined {
  if (settings.modelProvider === "openai") return settings.openAIModel;
  if (settings.modelProvider === "ollama") return settings.ollamaModel;
  return settings.serverModel || undefined;
}

const notConnected: CredentialStore = {
  load: () => Promise.reject(new Error("the credential store is not connected")),
  save: () => Promise.reject(new Error("the credential store is not connected")),
};

function readEntry(storage: Storage, entry: string, fallback: string): string {
  const value = storage.getItem(entry);
  return value ? value : fallback;
}

// A name typed with a stray space would be refused by the service; an empty one means the default.
function writeModel(storage: Storage, entry: string, model: string, fallback: string): string {
  const name = model.trim();
  if (name === "") storage.removeItem(entry);
  else storage.setItem(entry, name);
  return name === "" ? fallback : name;
}

function readFlag(storage: Storage, entry: string, fallback: boolean): boolean {
  const value = storage.getItem(entry);
  return value === null ? fallback : value === "true";
}

export function createSettingsStore({ storage, credentials, serverCredentials }: SettingsDependencies): SettingsStore {
  let vault = notConnected;
  let serverVault = notConnected;
  let serverKeySavedByUser = false;
  // Set once the user saves a key, so the start-up read cannot overwrite it when it answers late.
  let savedByUser = false;

  const store = create<SettingsState>()((set) => ({
    modelProvider: toProvider(readEntry(storage, PROVIDER_ENTRY, DEFAULT_MODEL_PROVIDER)),
    openAIKey: undefined,
    ollamaPort: readEntry(storage, ADDRESS_ENTRY, DEFAULT_OLLAMA_ADDRESS),
    openAIModel: readEntry(storage, OPENAI_MODEL_ENTRY, DEFAULT_OPENAI_MODEL),
    ollamaModel: readEntry(storage, OLLAMA_MODEL_ENTRY, DEFAULT_OLLAMA_MODEL),
    serverAddress: readEntry(storage, SERVER_ADDRESS_ENTRY, ""),
    serverKey: undefined,
    serverModel: readEntry(storage, SERVER_MODEL_ENTRY, ""),
    setServerAddress: (address) => {
      storage.setItem(SERVER_ADDRESS_ENTRY, address);
      set({ serverAddress: address });
    },
    setServerKey: (key) => {
      serverKeySavedByUser = true;
      set({ serverKey: key });
      return serverVault.save(key).then(() => undefined);
    },
    setServerModel: (model) => set({ serverModel: writeModel(storage, SERVER_MODEL_ENTRY, model, "") }),
    fixAutomatically: storage.getItem(AUTO_FIX_ENTRY) === "true",
    reviewBeforeSending: readFlag(storage, REVIEW_ENTRY, true),
    allowCodeNetwork: readFlag(storage, NETWORK_ENTRY, false),
    keepConversations: readFlag(storage, KEEP_ENTRY, true),
    setOpenAIKey: (key) => {
      savedByUser = true;
      set({ openAIKey: key });
      // On failure the key stays in memory for this session; the caller tells the user.
      return vault.save(key).then(() => storage.removeItem(LEGACY_KEY_ENTRY));
    },
    setOllamaPort: (address) => {
      storage.setItem(ADDRESS_ENTRY, address);
      set({ ollamaPort: address });
    },
    setModelProvider: (provider) => {
      storage.setItem(PROVIDER_ENTRY, provider);
      set({ modelProvider: provider });
    },
    setOpenAIModel: (model) =>
      set({ openAIModel: writeModel(storage, OPENAI_MODEL_ENTRY, model, DEFAULT_OPENAI_MODEL) }),
    setOllamaModel: (model) =>
      set({ ollamaModel: writeModel(storage, OLLAMA_MODEL_ENTRY, model, DEFAULT_OLLAMA_MODEL) }),
    setFixAutomatically: (flag) => {
      storage.setItem(AUTO_FIX_ENTRY, String(flag));
      set({ fixAutomatically: flag });
    },
    setReviewBeforeSending: (flag) => {
      storage.setItem(REVIEW_ENTRY, String(flag));
      set({ reviewBeforeSending: flag });
    },
    setAllowCodeNetwork: (flag) => {
      storage.setItem(NETWORK_ENTRY, String(flag));
      set({ allowCodeNetwork: flag });
    },
    setKeepConversations: (flag) => {
      storage.setItem(KEEP_ENTRY, String(flag));
      set({ keepConversations: flag });
    },
  }));

  const adoptStoredKey = (stored: string | null) => {
    if (stored) {
      if (!savedByUser) store.setState({ openAIKey: stored });
      storage.removeItem(LEGACY_KEY_ENTRY);
      return;
    }
    const legacy = storage.getItem(LEGACY_KEY_ENTRY);
    if (!legacy || savedByUser) return;
    store.setState({ openAIKey: legacy });
    vault.save(legacy).then(
      () => storage.removeItem(LEGACY_KEY_ENTRY),
      (error) => console.error("Failed to save the OpenAI key:", error),
    );
  };

  const connectCredentials = (connected: CredentialStore, server?: CredentialStore) => {
    if (server) {
      serverVault = server;
      server.load().then(
        (stored) => {
          if (stored && !serverKeySavedByUser) store.setState({ serverKey: stored });
        },
        (error) => console.error("Failed to read the server's API key:", error),
      );
    }
    vault = connected;
    connected.load().then(adoptStoredKey, (error) => {
      // A failing read leaves the key absent and the old entry in place.
      console.error("Failed to read the OpenAI key:", error);
    });
  };
  if (credentials) connectCredentials(credentials, serverCredentials);

  return Object.assign(store, { connectCredentials });
}

export const useSettingsStore = createSettingsStore({ storage: window.localStorage });
