import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { chosenService, createSettingsStore, DEFAULT_OLLAMA_ADDRESS, type CredentialStore } from "./settingsStore";

// A credential store kept in memory, surviving "restarts" like the system one does.
function memoryCredentials(initial: string | null = null) {
  const vault = { key: initial };
  const credentials: CredentialStore = {
    load: vi.fn(async () => vault.key),
    save: vi.fn(async (key: string) => {
      vault.key = key === "" ? null : key;
      return null;
    }),
  };
  return { vault, credentials };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function start(credentials: CredentialStore) {
  return createSettingsStore({ storage: window.localStorage, credentials });
}

beforeEach(() => window.localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("settings at start-up", () => {
  it.each([
    ["nothing stored", {}, "openai", DEFAULT_OLLAMA_ADDRESS],
    ["empty entries", { modelProvider: "", ollamaPort: "" }, "openai", DEFAULT_OLLAMA_ADDRESS],
    ["stored entries", { modelProvider: "ollama", ollamaPort: "http://h:1" }, "ollama", "http://h:1"],
  ])("%s", async (_name, entries, provider, address) => {
    for (const [k, v] of Object.entries(entries)) window.localStorage.setItem(k, v as string);
    const store = start(memoryCredentials().credentials);
    await flush();
    expect(store.getState()).toMatchObject({ modelProvider: provider, ollamaPort: address });
    expect(store.getState().openAIKey).toBeUndefined();
  });

  it("reads the key from the credential store and drops a leftover page-storage key", async () => {
    window.localStorage.setItem("openaiApiKey", "sk-old");
    const store = start(memoryCredentials("sk-vault").credentials);
    await flush();
    expect(store.getState().openAIKey).toBe("sk-vault");
    expect(window.localStorage.getItem("openaiApiKey")).toBeNull();
  });

  it("moves a key found only in the page storage into the credential store, once", async () => {
    window.localStorage.setItem("openaiApiKey", "sk-legacy");
    const { vault, credentials } = memoryCredentials();
    const first = start(credentials);
    await flush();
    expect(first.getState().openAIKey).toBe("sk-legacy");
    expect(vault.key).toBe("sk-legacy");
    expect(window.localStorage.getItem("openaiApiKey")).toBeNull();

    const restarted = start(credentials);
    await flush();
    expect(restarted.getState().openAIKey).toBe("sk-legacy");
  });

  it("keeps the old entry when moving the key fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    window.localStorage.setItem("openaiApiKey", "sk-legacy");
    const store = start({ load: async () => null, save: () => Promise.reject("locked") });
    await flush();
    expect(store.getState().openAIKey).toBe("sk-legacy");
    expect(window.localStorage.getItem("openaiApiKey")).toBe("sk-legacy");
  });

  it("leaves the key absent and the old entry in place when the read fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    window.localStorage.setItem("openaiApiKey", "sk-legacy");
    const store = start({ load: () => Promise.reject("no bus"), save: vi.fn() });
    await flush();
    expect(store.getState().openAIKey).toBeUndefined();
    expect(window.localStorage.getItem("openaiApiKey")).toBe("sk-legacy");
  });

  it("does not let a late start-up read overwrite a key the user saved", async () => {
    let answer!: (key: string) => void;
    const store = start({
      load: () => new Promise((resolve) => (answer = resolve)),
      save: async () => null,
    });
    store.getState().setOpenAIKey("sk-new");
    answer("sk-stale");
    await flush();
    expect(store.getState().openAIKey).toBe("sk-new");
  });
});

describe("saving settings", () => {
  it("writes provider and address to the page storage, untrimmed, and never the key", async () => {
    const { vault, credentials } = memoryCredentials();
    const store = start(credentials);
    await flush();
    store.getState().setModelProvider("ollama");
    store.getState().setOllamaPort(" http://x:2/ ");
    store.getState().setOpenAIKey("sk-secret");
    await flush();
    expect(window.localStorage.getItem("modelProvider")).toBe("ollama");
    expect(window.localStorage.getItem("ollamaPort")).toBe(" http://x:2/ ");
    expect(vault.key).toBe("sk-secret");
    expect(JSON.stringify({ ...window.localStorage })).not.toContain("sk-secret");
  });

  it("reports a failed key write to the caller and keeps the key for the running page", async () => {
    const store = start({ load: async () => null, save: () => Promise.reject("denied") });
    await expect(store.getState().setOpenAIKey("sk-session")).rejects.toBe("denied");
    expect(store.getState().openAIKey).toBe("sk-session");
  });

  it("gives only the changed field a new value", () => {
    const store = start(memoryCredentials().credentials);
    const before = store.getState();
    store.getState().setOllamaPort("http://other:1");
    const after = store.getState();
    expect(after.ollamaPort).not.toBe(before.ollamaPort);
    expect(after.modelProvider).toBe(before.modelProvider);
    expect(after.openAIKey).toBe(before.openAIKey);
  });
});

describe("an OpenAI-compatible server", () => {
  it("keeps its address and model in the page storage and its key in its own credential entry", async () => {
    const openai = memoryCredentials("sk-openai");
    const server = memoryCredentials("sk-server");
    const store = createSettingsStore({
      storage: window.localStorage,
      credentials: openai.credentials,
      serverCredentials: server.credentials,
    });
    await flush();
    expect(store.getState()).toMatchObject({ openAIKey: "sk-openai", serverKey: "sk-server" });

    store.getState().setModelProvider("compatible");
    store.getState().setServerAddress("http://127.0.0.1:8080/v1");
    store.getState().setServerModel(" qwen ");
    await store.getState().setServerKey("sk-new");
    expect(server.vault.key).toBe("sk-new");
    expect(openai.vault.key).toBe("sk-openai");
    expect(Object.values(window.localStorage).join("|")).not.toMatch(/sk-/);

    const restarted = createSettingsStore({ storage: window.localStorage });
    expect(restarted.getState()).toMatchObject({
      modelProvider: "compatible",
      serverAddress: "http://127.0.0.1:8080/v1",
      serverModel: "qwen",
    });
    expect(chosenService({ ...restarted.getState(), serverKey: undefined })).toEqual({
      provider: "compatible",
      address: "http://127.0.0.1:8080/v1",
      key: "",
    });
  });
});
