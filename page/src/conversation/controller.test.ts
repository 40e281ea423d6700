import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { askOllama, askOpenAI, cancelAsk, setTransport, type CommandArgs } from "../bridge/bridge";
import { STOPPED_TEXT } from "../runtime/procedures";
import { RuntimeStoppedError } from "../protocol/messages";
import type { OutgoingRequest } from "../state/types";
import { useConversationStore } from "../state/conversationStore";
import { fakeRuntime } from "../testing/fakeRuntime";
import { stopWaiting } from "./pendingAsks";
import { sendQuestion, type SendCollaborators } from "./sendQuestion";

type Settings = ReturnType<SendCollaborators["settings"]>;
const OLLAMA: Settings = {
  modelProvider: "ollama",
  openAIKey: undefined,
  ollamaPort: "http://127.0.0.1:11434",
  openAIModel: "gpt-4o",
  ollamaModel: "llama3",
  fixAutomatically: false,
};

const csv = (name: string, text: string) => new File([text], name, { type: "text/csv" });

/** A runtime that answers the summary script, and the wrapper with `runs` in turn. */
function scriptedRuntime(runs: unknown[] = []) {
  return fakeRuntime(async (source, globals) => {
    if (source.includes("get_info")) return `summary of ${globals.get("csv_data")!.split("\n").length} lines`;
    return runs.length > 0 ? runs.shift() : ["42", undefined];
  });
}

/** The host as seen through the bridge: records each call and answers from a script. */
function fakeHost(answers: Array<() => Promise<unknown>> = []) {
  const calls: Array<{ command: string; args: CommandArgs; waiting: boolean }> = [];
  setTransport({
    invoke: (command, args) => {
      calls.push({ command, args, waiting: useConversationStore.getState().isWaitingForResponse });
      return (answers.shift() ?? (() => Promise.resolve("answer = 42")))();
    },
  });
  return calls;
}

function collaborators(settings: Settings = OLLAMA, review?: SendCollaborators["review"]) {
  const notify = vi.fn();
  const clearComposer = vi.fn();
  const deps: SendCollaborators = {
    settings: () => settings,
    conversation: useConversationStore.getState,
    askOpenAI,
    askOllama,
    cancelAsk,
    requestAddress: async (service, address) =>
      service === "openai" ? "https://openai.test/v1/chat/completions" : `${address}/api/chat`,
    review,
    notify,
    clearComposer,
  };
  return { deps, notify, clearComposer };
}

const state = () => useConversationStore.getState();

beforeEach(() => {
  useConversationStore.setState({ messages: [], filesInfo: [], isWaitingForResponse: false, lastSent: undefined });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  setTransport(null);
  vi.restoreAllMocks();
});

describe("sendQuestion stops before posting", () => {
  it.each([
    ["a question of spaces only", "   ", OLLAMA, undefined],
    [
      "openai without a key",
      "Why?",
      { ...OLLAMA, modelProvider: "openai" },
      "Please set your OpenAI key in the model settings.",
    ],
    [
      "openai with an empty key",
      "Why?",
      { ...OLLAMA, modelProvider: "openai", openAIKey: "" },
      "Please set your OpenAI key in the model settings.",
    ],
    [
      "ollama with an empty address",
      "Why?",
      { ...OLLAMA, ollamaPort: "" },
      "Please set your Ollama port in the model settings.",
    ],
  ])("%s", async (_case, question, settings, description) => {
    const calls = fakeHost();
    const { deps, notify, clearComposer } = collaborators(settings);
    await sendQuestion({ question, files: [csv("a.csv", "x\n1\n")], runtime: scriptedRuntime().runtime }, deps);

    expect(calls).toEqual([]);
    expect(clearComposer).not.toHaveBeenCalled();
    expect(state().messages).toEqual([]);
    if (description === undefined) expect(notify).not.toHaveBeenCalled();
    else
      expect(notify).toHaveBeenCalledWith({
        title: "Error",
        description,
        status: "error",
        duration: 5000,
        isClosable: true,
      });
  });

  it("keeps everything when a file cannot be read, without a notification", async () => {
    const unreadable = csv("a.csv", "x");
    unreadable.slice = () => ({ arrayBuffer: () => Promise.reject(new Error("gone")) }) as unknown as Blob;
    const calls = fakeHost();
    const { deps, notify, clearComposer } = collaborators();
    await sendQuestion({ question: "Why?", files: [unreadable], runtime: scriptedRuntime().runtime }, deps);

    expect([calls, state().messages, state().filesInfo]).toEqual([[], [], []]);
    expect(notify).not.toHaveBeenCalled();
    expect(clearComposer).not.toHaveBeenCalled();
  });
});

describe("sendQuestion travels the whole road", () => {
  it("asks the first question with empty summaries and conversation, then adds the answer", async () => {
    const calls = fakeHost();
    const { deps, clearComposer, notify } = collaborators();
    await sendQuestion({ question: " Why? ", files: [], runtime: scriptedRuntime().runtime }, deps);

    expect(calls).toEqual([
      {
        command: "ask_ollama",
        args: {
          question: " Why? ",
          csvData: "{}",
          messages: "[]",
          apiKeyOrPort: "http://127.0.0.1:11434",
          model: "llama3",
          askId: expect.any(String),
        },
        waiting: true,
      },
    ]);
    expect(clearComposer).toHaveBeenCalledOnce();
    expect(notify).not.toHaveBeenCalled();
    expect(state().messages).toEqual([
      { role: "user", content: " Why? ", tableData: [] },
      { role: "assistant", content: "answer = 42", output: { type: "string", data: "42" } },
    ]);
    expect(state().isWaitingForResponse).toBe(false);
  });

  it.each([
    [
      "openai",
      { modelProvider: "openai", openAIKey: "sk-test", openAIModel: "gpt-4.1" },
      "ask_openai",
      "sk-test",
      "gpt-4.1",
    ],
    ["ollama", { ollamaModel: "qwen2.5-coder" }, "ask_ollama", "http://127.0.0.1:11434", "qwen2.5-coder"],
  ])("sends the %s credential and the chosen model", async (_name, chosen, command, credential, model) => {
    const calls = fakeHost();
    const { deps } = collaborators({ ...OLLAMA, ...chosen });
    await sendQuestion({ question: "Why?", files: [], runtime: scriptedRuntime().runtime }, deps);
    expect(calls.map(({ command, args }) => [command, args.apiKeyOrPort, args.model])).toEqual([
      [command, credential, model],
    ]);
  });

  it("hands the files themselves to the runtime and carries earlier summaries and the conversation on", async () => {
    const { runtime, files, globals } = scriptedRuntime();
    const calls = fakeHost();
    const { deps } = collaborators();
    const file = csv("a.csv", "x,y\n1,,3\n");
    await sendQuestion({ question: "q1", files: [file], runtime }, deps);
    await sendQuestion({ question: "q2", files: [], runtime }, deps);

    // The runtime reads the File lazily; the page never copies its bytes.
    expect(files.get("a.csv")).toBe(file);
    expect(calls[1].args.csvData).toBe('{"a.csv":"summary of 3 lines"}');
    // Field order and holes as the services receive them; never the question being asked.
    expect(calls[1].args.messages).toBe(
      '[{"role":"user","content":"q1","tableData":[{"name":"a.csv","data":[["x","y"],[1,null,3]]}]},' +
        '{"role":"assistant","content":"answer = 42","output":{"type":"string","data":"42"}}]',
    );
    // The second answer's run keeps its table under the position its message takes.
    expect(globals.get("result_key")).toBe("3");
    expect(state().messages).toHaveLength(4);
  });

  it("replaces an earlier summary of the same name in place while filesInfo keeps both", async () => {
    const { runtime } = scriptedRuntime();
    const calls = fakeHost();
    const { deps } = collaborators();
    await sendQuestion({ question: "q1", files: [csv("a.csv", "x\n1\n"), csv("b.csv", "y\n")], runtime }, deps);
    await sendQuestion({ question: "q2", files: [csv("a.csv", "x\n1\n2\n3\n")], runtime }, deps);

    expect(calls[1].args.csvData).toBe('{"a.csv":"summary of 5 lines","b.csv":"summary of 2 lines"}');
    expect(state().filesInfo).toEqual([
      { name: "a.csv", info: "summary of 3 lines" },
      { name: "b.csv", info: "summary of 2 lines" },
      { name: "a.csv", info: "summary of 5 lines" },
    ]);
  });

  it("previews 100 split rows while the summary gets the first 100 raw lines", async () => {
    const { runtime, globals } = scriptedRuntime();
    fakeHost();
    const { deps } = collaborators();
    const lines = ["a;b", ...Array.from({ length: 249 }, (_, i) => `${i};x`)];
    await sendQuestion({ question: "q", files: [csv("semi.csv", lines.join("\n"))], runtime }, deps);

    const [preview] = state().messages[0].tableData!;
    expect(preview.data).toHaveLength(100);
    expect(preview.data[0]).toEqual(["a", "b"]);
    expect(globals.get("csv_data")).toBe(lines.slice(0, 100).join("\n"));
  });
});

describe("sendQuestion failures after posting", () => {
  it("notifies the service's failure text and keeps the user message and the file records", async () => {
    const { runtime } = scriptedRuntime();
    const calls = fakeHost([() => Promise.reject("E")]);
    const { deps, notify } = collaborators();
    await sendQuestion({ question: "Why?", files: [csv("a.csv", "x\n1\n")], runtime }, deps);

    expect(calls).toHaveLength(1);
    expect(notify).toHaveBeenCalledWith({
      title: "Error with request: E.",
      status: "error",
      duration: 5000,
      isClosable: true,
    });
    expect(console.error).toHaveBeenCalledWith("Error with request:", "E");
    expect(state().messages.map((m) => m.role)).toEqual(["user"]);
    expect(state().filesInfo).toHaveLength(1);
    expect(state().isWaitingForResponse).toBe(false);
  });

  it("fails a send with files while the runtime loads, before the service is asked", async () => {
    const calls = fakeHost();
    const { deps, notify, clearComposer } = collaborators();
    await sendQuestion({ question: "Why?", files: [csv("a.csv", "x\n1\n")], runtime: undefined }, deps);

    expect(calls).toEqual([]);
    expect(clearComposer).toHaveBeenCalledOnce();
    expect(state().messages.map((m) => m.role)).toEqual(["user"]);
    expect(notify).toHaveBeenCalledWith(
      expect.objectContaining({ title: "Error with request: the Python environment is still loading." }),
    );
  });

  it("lets a send without files reach the service while the runtime loads", async () => {
    const calls = fakeHost();
    const { deps, notify } = collaborators();
    await sendQuestion({ question: "Why?", files: [], runtime: undefined }, deps);

    expect(calls).toHaveLength(1);
    expect(notify).not.toHaveBeenCalled();
    expect(state().messages[1].output).toEqual({
      type: "error",
      data: "Pyodide is not loaded. Please re-open the app.",
    });
  });
});

describe("sendQuestion mends failed code", () => {
  const failure = (lines: number) =>
    ["error", Array.from({ length: lines }, (_, i) => `line ${i + 1}`).join("\n")] as const;

  it("asks once more by itself when fixing is on, and stops after the second failure", async () => {
    const { runtime } = scriptedRuntime([
      [failure(40), undefined],
      [failure(2), undefined],
    ]);
    const calls = fakeHost();
    const { deps, clearComposer } = collaborators({ ...OLLAMA, fixAutomatically: true });
    await sendQuestion({ question: "Plot it", files: [], runtime }, deps);

    expect(calls).toHaveLength(2);
    const expected = [
      "The code above failed with this error:",
      ...Array.from({ length: 30 }, (_, i) => `line ${i + 11}`),
      "Please fix the code.",
    ].join("\n");
    expect(calls[1].args.question).toBe(expected);
    expect(JSON.parse(calls[1].args.messages as string).map((m: { role: string }) => m.role)).toEqual([
      "user",
      "assistant",
    ]);
    expect(state().messages.map((m) => [m.role, m.output?.type])).toEqual([
      ["user", undefined],
      ["assistant", "error"],
      ["user", undefined],
      ["assistant", "error"],
    ]);
    expect(state().messages[2].content).toBe(expected);
    expect(clearComposer).toHaveBeenCalledOnce();
  });

  it("shows the automatic fix for review like any question, and a cancel stops it", async () => {
    const { runtime } = scriptedRuntime([[failure(1), undefined]]);
    const calls = fakeHost();
    const review = vi.fn(async (_outgoing: OutgoingRequest) => review.mock.calls.length === 1);
    const { deps } = collaborators({ ...OLLAMA, fixAutomatically: true }, review);
    await sendQuestion({ question: "Plot it", files: [], runtime }, deps);

    expect(review.mock.calls.map(([outgoing]) => outgoing.earlierMessages)).toEqual([0, 2]);
    expect(calls).toHaveLength(1);
    expect(state().messages).toHaveLength(2);
  });

  it.each([
    ["a failed answer while fixing is off", false, () => [failure(1), undefined], { type: "error", data: "line 1" }],
    // The stopped runtime is gone: a fix would run on it, and the user chose to end the run.
    [
      "a run the user stopped",
      true,
      () => Promise.reject(new RuntimeStoppedError()),
      { type: "error", data: STOPPED_TEXT },
    ],
  ])("leaves alone %s", async (_case, fixAutomatically, run, output) => {
    const calls = fakeHost();
    const { deps } = collaborators({ ...OLLAMA, fixAutomatically });
    const { runtime } = scriptedRuntime();
    runtime.runPythonAsync = async () => run();
    await sendQuestion({ question: "q", files: [], runtime }, deps);
    expect(calls).toHaveLength(1);
    expect(state().messages[1].output).toEqual(output);
  });
});

describe("stopping the wait", () => {
  it.each([
    ["an answer", (late: { resolve: (v: unknown) => void }) => late.resolve("answer = 1")],
    ["a failure", (late: { reject: (v: unknown) => void }) => late.reject("the request was cancelled")],
  ])("goes idle at once, cancels the ask and drops %s that comes late", async (_name, arrive) => {
    const late = {} as { resolve: (v: unknown) => void; reject: (v: unknown) => void };
    const calls = fakeHost([
      () => new Promise((resolve, reject) => Object.assign(late, { resolve, reject })),
      () => Promise.resolve(null),
    ]);
    const { deps, notify } = collaborators();
    const sent = sendQuestion({ question: "Slow?", files: [], runtime: scriptedRuntime().runtime }, deps);
    await vi.waitFor(() => expect(state().isWaitingForResponse).toBe(true));

    stopWaiting();
    expect(state().isWaitingForResponse).toBe(false);
    expect(calls[1]).toMatchObject({ command: "cancel_ask", args: { askId: calls[0].args.askId } });

    arrive(late);
    await sent;
    expect(state().messages.map((m) => m.role)).toEqual(["user"]);
    expect(notify).not.toHaveBeenCalled();
    expect(state().isWaitingForResponse).toBe(false);
  });
});

describe("sendQuestion shows what will be sent", () => {
  it("offers exactly what travels, and a cancel leaves no trace", async () => {
    const { runtime, files } = scriptedRuntime();
    const calls = fakeHost();
    useConversationStore.setState({ filesInfo: [{ name: "old.csv", info: "old summary" }] });
    const review = vi.fn(async () => false);
    const { deps, clearComposer, notify } = collaborators(
      { ...OLLAMA, modelProvider: "openai", openAIKey: "sk-secret" },
      review,
    );
    await sendQuestion({ question: "Why?", files: [csv("a.csv", "x\n1\n")], runtime }, deps);

    expect(review).toHaveBeenCalledWith({
      service: "OpenAI",
      address: "https://openai.test/v1/chat/completions",
      question: "Why?",
      summaries: [
        ["old.csv", "old summary"],
        ["a.csv", "summary of 3 lines"],
      ],
      earlierMessages: 0,
    });
    expect(JSON.stringify(review.mock.calls)).not.toContain("sk-secret");
    expect([calls, state().messages, state().filesInfo.length, files.size]).toEqual([[], [], 1, 0]);
    expect(clearComposer).not.toHaveBeenCalled();
    expect(notify).not.toHaveBeenCalled();
    expect(state().lastSent).toBeUndefined();
  });

  it("sends what was shown once confirmed and keeps it as the last question sent", async () => {
    const { runtime } = scriptedRuntime();
    const calls = fakeHost();
    const shown: unknown[] = [];
    const { deps } = collaborators(OLLAMA, async (outgoing) => {
      shown.push(outgoing);
      return true;
    });
    await sendQuestion({ question: "q1", files: [], runtime }, deps);
    await sendQuestion({ question: "q2", files: [csv("a.csv", "x\n")], runtime }, deps);

    expect(calls.map((call) => call.args.csvData)).toEqual(["{}", '{"a.csv":"summary of 2 lines"}']);
    expect(shown[1]).toMatchObject({
      service: "Ollama",
      address: "http://127.0.0.1:11434/api/chat",
      earlierMessages: 2,
    });
    expect(state().lastSent).toEqual({ messageIndex: 2, outgoing: shown[1] });
    expect(state().messages.map((m) => m.content)).toEqual(["q1", "answer = 42", "q2", "answer = 42"]);
  });

  it("skips the review when there is nothing to review: a summary failure fails the send", async () => {
    const review = vi.fn(async () => true);
    const calls = fakeHost();
    const { deps, notify } = collaborators(OLLAMA, review);
    await sendQuestion({ question: "Why?", files: [csv("a.csv", "x\n1\n")], runtime: undefined }, deps);

    expect(review).not.toHaveBeenCalled();
    expect(calls).toEqual([]);
    expect(state().messages.map((m) => m.role)).toEqual(["user"]);
    expect(notify).toHaveBeenCalledWith(
      expect.objectContaining({ title: "Error with request: the Python environment is still loading." }),
    );
  });
});
