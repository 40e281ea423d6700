import { describe, expect, it } from "vitest";
import { createHost, type Host } from "./host";

const openai = { provider: "openai", key: "sk-test" } as const;
const ollama = { provider: "ollama", address: "http://10.0.0.5:11434" } as const;
const server = { provider: "compatible", address: "http://127.0.0.1:8080/v1", key: "" } as const;

/** A host whose transport answers every command with `reply`, and the calls it was given. */
function hostAnswering(reply: unknown) {
  const calls: Array<[string, unknown]> = [];
  const host = createHost({
    invoke: async (command, args) => {
      calls.push([command, args]);
      return reply;
    },
  });
  return { host, calls };
}

describe("the typed host interface", () => {
  it.each<[string, (host: Host) => Promise<unknown>, unknown, string]>([
    ["ask_openai", (host) => host.ask(openai, { question: "q", csvData: "{}", messages: "[]" }), 42, "a number"],
    ["ask_ollama", (host) => host.ask(ollama, { question: "q", csvData: "{}", messages: "[]" }), null, "nothing"],
    ["cancel_ask", (host) => host.cancelAsk("ask-1"), "done", "a text"],
    ["list_ollama_models", (host) => host.listOllamaModels("http://x:1"), ["llama3", 7], "a list"],
    ["list_ollama_models", (host) => host.listOllamaModels("http://x:1"), { models: [] }, "an object"],
    ["request_address", (host) => host.requestAddress(openai), undefined, "nothing"],
    ["open_url", (host) => host.openUrl("https://a.test"), true, "a boolean"],
    ["load_openai_key", (host) => host.loadOpenAIKey(), { key: "sk" }, "an object"],
    ["save_openai_key", (host) => host.saveOpenAIKey("sk"), "", "a text"],
    ["save_file", (host) => host.saveFile("a.csv", "x"), ["/tmp/a.csv"], "a list"],
    ["list_conversations", (host) => host.listConversations(), { conversations: [{ id: 1 }] }, "an object"],
    ["list_conversations", (host) => host.listConversations(), { conversations: [], next: 2 }, "an object"],
    [
      "load_conversation",
      (host) => host.loadConversation("c1"),
      { id: "c1", title: "t", questions: 1, updated: 1 },
      "an object",
    ],
    [
      "save_conversation",
      (host) => host.saveConversation({ id: "c", title: "t", questions: 1, put: [], remove: [] }),
      null,
      "nothing",
    ],
    ["delete_conversation", (host) => host.deleteConversation("c1"), {}, "an object"],
    ["chosen_files", (host) => host.chosenFiles(), [{ name: "a.csv", path: "/a.csv", size: "1" }], "a list"],
    ["check_file", (host) => host.checkFile("/a.csv", 1, "aa"), { state: "moved" }, "an object"],
    ["locate_file", (host) => host.locateFile("a.csv"), { name: "a.csv" }, "an object"],
    ["runtime_files_size", (host) => host.runtimeFilesSize(), "38", "a text"],
    ["remove_runtime_files", (host) => host.removeRuntimeFiles(), 0, "a number"],
  ])("fails %s answered with %s with a clear text", async (command, use, reply, what) => {
    const { host } = hostAnswering(reply);
    await expect(use(host)).rejects.toThrow(new RegExp(`^the host answered ${command} with ${what}, not `));
  });

  it("keeps the bridge's command names and arguments, the credential in apiKeyOrPort", async () => {
    const { host, calls } = hostAnswering("code");
    await host.ask(openai, { question: "q", csvData: "{}", messages: "[]", model: "gpt-4o", askId: "a1" });
    await host.ask(ollama, { question: "q", csvData: "{}", messages: "[]" });
    await host.requestAddress(ollama);
    await host.ask(server, { question: "q", csvData: "{}", messages: "[]" });
    await host.ask({ ...server, key: "sk-local" }, { question: "q", csvData: "{}", messages: "[]" });
    await host.requestAddress(server);
    expect(calls.slice(3)).toEqual([
      ["ask_compatible", { question: "q", csvData: "{}", messages: "[]", address: server.address }],
      ["ask_compatible", { question: "q", csvData: "{}", messages: "[]", address: server.address, apiKey: "sk-local" }],
      ["request_address", { service: "compatible", address: server.address }],
    ]);
    expect(calls.slice(0, 3)).toEqual([
      [
        "ask_openai",
        { question: "q", csvData: "{}", messages: "[]", model: "gpt-4o", askId: "a1", apiKeyOrPort: "sk-test" },
      ],
      ["ask_ollama", { question: "q", csvData: "{}", messages: "[]", apiKeyOrPort: ollama.address }],
      ["request_address", { service: "ollama", address: ollama.address }],
    ]);
  });

  it("asks for the page it is given and reads a last page without a cursor as the end", async () => {
    const { host, calls } = hostAnswering({ conversations: [] });
    expect(await host.listConversations()).toEqual({ conversations: [], next: null, lastOpened: null, notice: null });
    await host.listConversations({ after: "5.3", limit: 50 });
    expect(calls).toEqual([
      ["list_conversations", {}],
      ["list_conversations", { after: "5.3", limit: 50 }],
    ]);
  });

  it("passes a host failure on as it came", async () => {
    const host = createHost({ invoke: () => Promise.reject("Failed to open URL") });
    await expect(host.openUrl("https://a.test")).rejects.toBe("Failed to open URL");
  });
});
