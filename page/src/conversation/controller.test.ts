import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createHost } from "../bridge/host";
import type { CommandArgs } from "../bridge/transport";
import type { PyodideRuntime } from "../protocol/runtimeHandle";
import { RuntimeStoppedError } from "../protocol/messages";
import { STOPPED_TEXT } from "../runtime/procedures";
import type { RuntimeState } from "../runtime/runtimeSession";
import { isWaiting, replacesPendingCell, useConversationStore } from "../state/conversationStore";
import { registerCellCode } from "../state/editedCode";
import type { OutgoingRequest } from "../state/types";
import { fakeRuntime } from "../testing/fakeRuntime";
import { createConversationController, type ConversationDependencies } from "./controller";
import type { RuntimeSource } from "./runtimeAccess";

type Settings = ReturnType<ConversationDependencies["settings"]>;
const OLLAMA: Settings = {
  modelProvider: "ollama",
  openAIKey: undefined,
  ollamaPort: "http://127.0.0.1:11434",
  openAIModel: "gpt-4o",
  ollamaModel: "llama3",
  serverAddress: "",
  serverKey: undefined,
  serverModel: "",
  fixAutomatically: false,
  reviewBeforeSending: false,
};

const csv = (name: string, text: string) => new File([text], name, { type: "text/csv" });

/** A runtime that answers the summary script, and the wrapper with `runs` in turn. */
function scriptedRuntime(runs: unknown[] = []) {
  return fakeRuntime(async (source, globals) => {
    if (source.includes("get_info")) return `summary of ${globals.get("csv_data")!.split("\n").length} lines`;
    return runs.length > 0 ? runs.shift() : { type: "string", data: "42" };
  });
}

/** The page's runtime over time, driven by the test; Stop and Clear start loading a fresh one. */
function runtimeSource(runtime: PyodideRuntime | undefined) {
  let state: RuntimeState = runtime ? { kind: "ready", runtime } : { kind: "loading" };
  const listeners = new Set<() => void>();
  const set = (next: RuntimeState) => {
    state = next;
    for (const listener of listeners) listener();
  };
  const source: RuntimeSource = {
    getState: () => state,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    restart: vi.fn(() => set({ kind: "loading" })),
    reset: vi.fn(() => set({ kind: "loading" })),
  };
  return { source, set };
}

/** The host behind the bridge: records each call and answers from a script. */
function fakeHost(answers: Array<() => Promise<unknown>> = []) {
  const calls: Array<{ command: string; args: CommandArgs; waiting: boolean }> = [];
  let push: (event: unknown) => void = () => {};
  const host = createHost({
    listen: (listener) => void (push = listener),
    invoke: async (command, args) => {
      if (command === "request_address")
        return args.service === "openai" ? "https://openai.test/v1/chat/completions" : `${args.address}/api/chat`;
      calls.push({ command, args, waiting: isWaiting(useConversationStore.getState()) });
      if (command === "cancel_ask") return null;
      return (answers.shift() ?? (() => Promise.resolve("answer = 42")))();
    },
  });
  return { host, calls, push: (event: unknown) => push(event) };
}

interface Setup {
  settings?: Settings;
  review?: ConversationDependencies["review"];
  answers?: Array<() => Promise<unknown>>;
  runtime?: PyodideRuntime | undefined;
  drawn?: ConversationDependencies["drawn"];
  betweenFrames?: ConversationDependencies["betweenFrames"];
}

/** Without `runtime` in the setup, a ready scripted one; `runtime: undefined` starts loading. */
function controllerWith(setup: Setup = {}) {
  const { settings = OLLAMA, review, answers, drawn = async () => {}, betweenFrames = async () => {} } = setup;
  const runtime = "runtime" in setup ? setup.runtime : scriptedRuntime().runtime;
  const notify = vi.fn();
  const clearComposer = vi.fn();
  const { host, calls, push } = fakeHost(answers);
  const runtimes = runtimeSource(runtime);
  const controller = createConversationController({
    drawn,
    betweenFrames,
    host,
    runtime: runtimes.source,
    settings: () => ({ ...settings, reviewBeforeSending: review !== undefined }),
    conversation: useConversationStore.getState,
    review: review ?? (async () => true),
    notify,
  });
  const send = (question: string, files: File[] = []) => controller.ask({ question, files, clearComposer });
  return { controller, send, calls, notify, clearComposer, runtimes, push };
}

/** An answer the test hands over when it chooses. */
function lateAnswer() {
  const late = {} as { resolve: (v: unknown) => void; reject: (v: unknown) => void };
  const answer = () => new Promise((resolve, reject) => Object.assign(late, { resolve, reject }));
  return { late, answer };
}

const state = () => useConversationStore.getState();

beforeEach(() => {
  useConversationStore.setState({ messages: [], filesInfo: [], pendingAsks: {}, runs: {}, lastSent: undefined });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("a question stops before posting", () => {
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
  ] as const)("%s", async (_case, question, settings, description) => {
    const { send, calls, notify, clearComposer } = controllerWith({ settings });
    await send(question, [csv("a.csv", "x\n1\n")]);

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

  it("keeps everything when a file cannot be read, and names the file and the reason", async () => {
    const unreadable = csv("a.csv", "x");
    unreadable.slice = () => ({ arrayBuffer: () => Promise.reject(new Error("gone")) }) as unknown as Blob;
    const { send, calls, notify, clearComposer } = controllerWith();
    await send("Why?", [unreadable]);

    expect([calls, state().messages, state().filesInfo]).toEqual([[], [], []]);
    expect(notify).toHaveBeenCalledWith(
      expect.objectContaining({ status: "error", title: "a.csv cannot be read", description: "gone" }),
    );
    expect(clearComposer).not.toHaveBeenCalled();
  });
});

describe("a question travels the whole road", () => {
  it("asks the first question with empty summaries and conversation, then adds the answer", async () => {
    const { send, calls, clearComposer, notify } = controllerWith();
    await send(" Why? ");

    expect(calls).toEqual([
      {
        command: "ask_ollama",
        args: {
          question: " Why? ",
          csvData: "{}",
          messages: "[]",
          model: "llama3",
          askId: expect.any(String),
          apiKeyOrPort: "http://127.0.0.1:11434",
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
    expect(isWaiting(state())).toBe(false);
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
  ] as const)("sends the %s credential and the chosen model", async (_name, chosen, command, credential, model) => {
    const { send, calls } = controllerWith({ settings: { ...OLLAMA, ...chosen } });
    await send("Why?");
    expect(calls.map(({ command, args }) => [command, args.apiKeyOrPort, args.model])).toEqual([
      [command, credential, model],
    ]);
  });

  it("hands the files themselves to the runtime and carries earlier summaries and the conversation on", async () => {
    const { runtime, files, globals } = scriptedRuntime();
    const { send, calls } = controllerWith({ runtime });
    const file = csv("a.csv", "x,y\n1,,3\n");
    await send("q1", [file]);
    await send("q2");

    // The runtime reads the File lazily; the page never copies its bytes.
    expect(files.get("a.csv")).toBe(file);
    expect(calls[1].args.csvData).toBe('{"a.csv":"summary of 3 lines"}');
    // What the services read of each message, never its preview or output, nor the question being asked.
    expect(calls[1].args.messages).toBe(
      '[{"role":"user","content":"q1"},{"role":"assistant","content":"answer = 42"}]',
    );
    // The second answer's run keeps its table under the position its message takes.
    expect(globals.get("result_key")).toBe("3");
    expect(state().messages).toHaveLength(4);
  });

  it("replaces an earlier summary of the same name in place while filesInfo keeps both", async () => {
    const { send, calls } = controllerWith();
    await send("q1", [csv("a.csv", "x\n1\n"), csv("b.csv", "y\n")]);
    await send("q2", [csv("a.csv", "x\n1\n2\n3\n")]);

    expect(calls[1].args.csvData).toBe('{"a.csv":"summary of 5 lines","b.csv":"summary of 2 lines"}');
    expect(state().filesInfo).toEqual([
      { name: "a.csv", info: "summary of 3 lines" },
      { name: "b.csv", info: "summary of 2 lines" },
      { name: "a.csv", info: "summary of 5 lines" },
    ]);
  });

  it("previews 100 split rows while the summary gets the first 100 raw lines", async () => {
    const { runtime, globals } = scriptedRuntime();
    const { send } = controllerWith({ runtime });
    const lines = ["a;b", ...Array.from({ length: 249 }, (_, i) => `${i};x`)];
    await send("q", [csv("semi.csv", lines.join("\n"))]);

    const [preview] = state().messages[0].tableData!;
    expect(preview.data).toHaveLength(100);
    expect(preview.data[0]).toEqual(["a", "b"]);
    expect(globals.get("csv_data")).toBe(lines.slice(0, 100).join("\n"));
  });
});

describe("failures after posting", () => {
  it("notifies the service's failure text and keeps the user message and the file records", async () => {
    const { send, calls, notify } = controllerWith({ answers: [() => Promise.reject("E")] });
    await send("Why?", [csv("a.csv", "x\n1\n")]);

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
    expect(isWaiting(state())).toBe(false);
  });

  it.each([
    ["http error: connection refused", "Error with request: http error: connection refused."],
    ["The model sent nothing for 60 seconds.", "Error with request: The model sent nothing for 60 seconds."],
  ])("ends the notice of %j with one full stop", async (text, title) => {
    const { send, notify } = controllerWith({ answers: [() => Promise.reject(text)] });
    await send("Why?");
    expect(notify).toHaveBeenCalledWith(expect.objectContaining({ title }));
  });

  it.each([
    ["loading", { kind: "loading" }, "the Python environment is still loading"],
    ["failed", { kind: "failed", error: new Error("no network") }, "the Python environment failed to load: no network"],
  ] as const)("fails a send with files while the runtime is %s, before the service is asked", async (_n, now, text) => {
    const { send, calls, notify, clearComposer, runtimes } = controllerWith({ runtime: undefined });
    runtimes.set(now);
    await send("Why?", [csv("a.csv", "x\n1\n")]);

    expect(calls).toEqual([]);
    expect(clearComposer).toHaveBeenCalledOnce();
    expect(state().messages.map((m) => m.role)).toEqual(["user"]);
    expect(notify).toHaveBeenCalledWith(expect.objectContaining({ title: `Error with request: ${text}.` }));
  });

  it("runs an answer that arrives while the runtime loads once it is ready", async () => {
    const { send, calls, runtimes } = controllerWith({ runtime: undefined });
    const sent = send("Why?");
    await vi.waitFor(() => expect(state().messages).toHaveLength(2));
    expect(calls).toHaveLength(1);
    expect(state().runs[1]).toBeDefined();

    runtimes.set({ kind: "ready", runtime: scriptedRuntime().runtime });
    await sent;
    expect(state().messages[1].output).toEqual({ type: "string", data: "42" });
  });
});

describe("the conversation's runtime", () => {
  it("runs a late answer on the runtime that replaced the one of the send, and never on the old one", async () => {
    const old = scriptedRuntime();
    const { late, answer } = lateAnswer();
    const { send, controller, runtimes } = controllerWith({ runtime: old.runtime, answers: [answer] });
    const sent = send("Slow?");
    await vi.waitFor(() => expect(isWaiting(state())).toBe(true));

    // Stop on another cell (or Retry, or the network setting) replaces the runtime meanwhile.
    controller.stop();
    expect(runtimes.source.restart).toHaveBeenCalledOnce();
    const fresh = scriptedRuntime([{ type: "string", data: "fresh" }]);
    runtimes.set({ kind: "ready", runtime: fresh.runtime });
    late.resolve("answer = 1");
    await sent;

    expect(old.runtime.runPythonAsync).not.toHaveBeenCalled();
    expect(state().messages[1].output).toEqual({ type: "string", data: "fresh" });
  });

  it("says a runtime failed to load when the answer arrives, not that it is loading, and asks no fix", async () => {
    const { send, runtimes, calls } = controllerWith({
      runtime: undefined,
      settings: { ...OLLAMA, fixAutomatically: true },
    });
    runtimes.set({ kind: "failed", error: new Error("no network") });
    await send("Why?");
    expect(state().messages[1].output).toEqual({
      type: "error",
      data: "Error: the Python environment failed to load: no network",
    });
    expect(calls).toHaveLength(1);
  });

  it("re-runs a cell on the runtime current when it runs", async () => {
    const { controller, runtimes } = controllerWith();
    useConversationStore.setState({ messages: [{ role: "assistant", content: "x = 1" }] });
    const fresh = scriptedRuntime([{ type: "string", data: "edited" }]);
    runtimes.set({ kind: "ready", runtime: fresh.runtime });
    await controller.rerun(0, "x = 2");
    expect(fresh.globals.get("user_code")).toBe("x = 2");
    expect(state().messages[0].output).toEqual({ type: "string", data: "edited" });
  });
});

describe("Run all", () => {
  it("runs every answer in order, each as its cell shows it, and nothing of the questions", async () => {
    const { controller, runtimes } = controllerWith();
    const fresh = scriptedRuntime([
      { type: "string", data: "first" },
      { type: "string", data: "second" },
    ]);
    runtimes.set({ kind: "ready", runtime: fresh.runtime });
    useConversationStore.setState({
      messages: [
        { role: "user", content: "q1" },
        { role: "assistant", content: "a = 1" },
        { role: "user", content: "q2" },
        { role: "assistant", content: "b = a" },
      ],
    });
    const unregister = registerCellCode(3, () => "b = a + 1");
    const codes: string[] = [];
    vi.mocked(fresh.runtime.setGlobal).mockImplementation(async (key, value) => {
      if (key === "user_code") codes.push(value);
    });
    await controller.runAll();
    unregister();
    expect(codes).toEqual(["a = 1", "b = a + 1"]);
    expect(state().messages.map((message) => message.output?.data)).toEqual([undefined, "first", undefined, "second"]);
  });
});

describe("clearing while a question waits", () => {
  it.each([
    ["an answer", (late: ReturnType<typeof lateAnswer>["late"]) => late.resolve("answer = 1")],
    ["a failure", (late: ReturnType<typeof lateAnswer>["late"]) => late.reject("the request was cancelled")],
  ])("goes idle at once, cancels the ask and drops %s that comes late", async (_name, arrive) => {
    const old = scriptedRuntime();
    const { late, answer } = lateAnswer();
    const { send, controller, calls, notify, runtimes } = controllerWith({ runtime: old.runtime, answers: [answer] });
    const sent = send("Slow?");
    await vi.waitFor(() => expect(isWaiting(state())).toBe(true));

    controller.clear();
    expect(runtimes.source.reset).toHaveBeenCalledOnce();
    expect(isWaiting(state())).toBe(false);
    expect(calls[1]).toMatchObject({ command: "cancel_ask", args: { askId: calls[0].args.askId } });

    runtimes.set({ kind: "ready", runtime: scriptedRuntime().runtime });
    arrive(late);
    await sent;
    expect([state().messages, state().runs, state().lastSent]).toEqual([[], {}, undefined]);
    expect(old.runtime.runPythonAsync).not.toHaveBeenCalled();
    expect(notify).not.toHaveBeenCalled();
  });

  it("drops a question still under review when the conversation is cleared", async () => {
    let decide!: (send: boolean) => void;
    const review = () => new Promise<boolean>((resolve) => (decide = resolve));
    const { send, controller, calls } = controllerWith({ review });
    const sent = send("Why?");
    await vi.waitFor(() => expect(decide).toBeDefined());
    controller.clear();
    decide(true);
    await sent;
    expect([calls, state().messages]).toEqual([[], []]);
  });
});

describe("an answer's cell is drawn before its code runs", () => {
  it.each([
    ["runs once drawn", false],
    ["runs nothing when cleared before it is drawn", true],
  ])("%s", async (_name, clearFirst) => {
    let draw!: () => void;
    const drawn = () => new Promise<void>((resolve) => (draw = resolve));
    const shown = scriptedRuntime();
    const { send, controller } = controllerWith({ runtime: shown.runtime, answers: [async () => "answer = 1"], drawn });
    const sent = send("Now?");
    await vi.waitFor(() => expect(draw).toBeDefined());
    expect(state().messages.at(-1)).toMatchObject({ role: "assistant", content: "answer = 1" });
    expect(state().runs).toEqual({});
    expect(shown.runtime.runPythonAsync).not.toHaveBeenCalled();
    if (clearFirst) controller.clear();
    draw();
    await sent;
    expect(shown.runtime.runPythonAsync).toHaveBeenCalledTimes(clearFirst ? 0 : 1);
    expect(state().messages.length).toBe(clearFirst ? 0 : 2);
  });
});

describe("a complete answer takes the pending cell's place between frames", () => {
  it.each([
    ["once a frame has been painted", false],
    ["not at all when cleared in the meantime", true],
  ])("%s", async (_name, clearFirst) => {
    let paint!: () => void;
    const betweenFrames = () => new Promise<void>((resolve) => (paint = resolve));
    const { send, controller } = controllerWith({ answers: [async () => "answer = 1"], betweenFrames });
    const sent = send("Now?");
    await vi.waitFor(() => expect(paint).toBeDefined());
    expect(Object.keys(state().pendingAsks)).toHaveLength(1);
    expect(state().messages).toHaveLength(1);
    if (clearFirst) controller.clear();
    paint();
    await sent;
    expect(isWaiting(state())).toBe(false);
    expect(state().messages.length).toBe(clearFirst ? 0 : 2);
  });
});

describe("waiting", () => {
  it("stays waiting until the last of two questions has its answer", async () => {
    const first = lateAnswer();
    const second = lateAnswer();
    const { send } = controllerWith({ answers: [first.answer, second.answer] });
    const one = send("one");
    const two = send("two");
    await vi.waitFor(() => expect(Object.keys(state().pendingAsks)).toHaveLength(2));

    first.late.resolve("x = 1");
    await one;
    expect(isWaiting(state())).toBe(true);
    second.late.resolve("x = 2");
    await two;
    expect(isWaiting(state())).toBe(false);
  });

  it.each([
    ["an answer", (late: ReturnType<typeof lateAnswer>["late"]) => late.resolve("answer = 1")],
    ["a failure", (late: ReturnType<typeof lateAnswer>["late"]) => late.reject("the request was cancelled")],
  ])("stop waiting goes idle at once, cancels the ask and drops %s that comes late", async (_name, arrive) => {
    const { late, answer } = lateAnswer();
    const { send, controller, calls, notify } = controllerWith({ answers: [answer] });
    const sent = send("Slow?");
    await vi.waitFor(() => expect(isWaiting(state())).toBe(true));

    controller.stopWaiting();
    expect(isWaiting(state())).toBe(false);
    expect(calls[1]).toMatchObject({ command: "cancel_ask", args: { askId: calls[0].args.askId } });

    arrive(late);
    await sent;
    expect(state().messages.map((m) => m.role)).toEqual(["user"]);
    expect(notify).not.toHaveBeenCalled();
  });
});

describe("an answer streaming in", () => {
  it("shows the code so far for its own ask only, and adds only the complete answer", async () => {
    const { late, answer } = lateAnswer();
    const { send, calls, push } = controllerWith({ answers: [answer] });
    const sent = send("Grow?");
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    const askId = calls[0].args.askId as string;

    push({ askId, code: "x =" });
    push({ askId: "someone-else", code: "no" });
    push({ askId, code: 7 });
    await vi.waitFor(() => expect(state().pendingAsks).toEqual({ [askId]: { code: "x =" } }));

    late.resolve("x = 1");
    await sent;
    push({ askId, code: "x = 1 # late" });
    expect(state().pendingAsks).toEqual({});
    expect(state().messages.map((m) => m.content)).toEqual(["Grow?", "x = 1"]);
  });

  it("opens the pending cell with its first code once a frame has been painted, and grows it at once after", async () => {
    const painted: (() => void)[] = [];
    const betweenFrames = () => new Promise<void>((resolve) => painted.push(resolve));
    const { answer } = lateAnswer();
    const { send, calls, push } = controllerWith({ answers: [answer], betweenFrames });
    void send("Grow?");
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    const askId = calls[0].args.askId as string;

    push({ askId, code: "x" });
    push({ askId, code: "x =" });
    expect(state().pendingAsks).toEqual({ [askId]: { code: "" } });
    for (const paint of painted) paint();
    await vi.waitFor(() => expect(state().pendingAsks).toEqual({ [askId]: { code: "x =" } }));
    push({ askId, code: "x = 1" });
    expect(state().pendingAsks).toEqual({ [askId]: { code: "x = 1" } });
  });

  it.each([
    ["its pending cell shows code: drawn unseen first, the wait ending a frame later", "x =", true],
    ["no code came before it: added as the wait ends", undefined, false],
  ])("adds the complete answer when %s", async (_, streamed, unseen) => {
    const painted: (() => void)[] = [];
    const betweenFrames = () => new Promise<void>((resolve) => painted.push(resolve));
    const paint = async () => {
      await vi.waitFor(() => expect(painted).toHaveLength(1));
      painted.splice(0).forEach((resolve) => resolve());
    };
    const { late, answer } = lateAnswer();
    const { send, calls, push } = controllerWith({ answers: [answer], betweenFrames });
    const sent = send("Grow?");
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    const askId = calls[0].args.askId as string;
    if (streamed) {
      push({ askId, code: streamed });
      await paint();
      await vi.waitFor(() => expect(state().pendingAsks[askId]?.code).toBe(streamed));
    }
    late.resolve("x = 1");
    await paint();
    await vi.waitFor(() => expect(state().messages.map((m) => m.content)).toEqual(["Grow?", "x = 1"]));
    expect([isWaiting(state()), replacesPendingCell(state(), 1)]).toEqual([unseen, unseen]);
    if (unseen) await paint();
    await sent;
    expect(state().pendingAsks).toEqual({});
    expect(replacesPendingCell(state(), 1)).toBe(false);
  });

  it("keeps a complete answer drawn unseen when the wait is given up on before it shows", async () => {
    const painted: (() => void)[] = [];
    const betweenFrames = () => new Promise<void>((resolve) => painted.push(resolve));
    const { late, answer } = lateAnswer();
    const { send, controller, calls, push } = controllerWith({ answers: [answer], betweenFrames });
    const sent = send("Grow?");
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    const askId = calls[0].args.askId as string;
    push({ askId, code: "x = 1" });
    painted.splice(0).forEach((resolve) => resolve());
    late.resolve("x = 1");
    await vi.waitFor(() => expect(painted).toHaveLength(1));
    painted.splice(0).forEach((resolve) => resolve());
    await vi.waitFor(() => expect(replacesPendingCell(state(), 1)).toBe(true));
    // A late step of its stream leaves the pending cell as it is.
    push({ askId, code: "x = 1 # late" });
    expect(state().pendingAsks[askId]).toEqual({ code: "x = 1", answer: 1 });
    controller.stopWaiting();
    painted.splice(0).forEach((resolve) => resolve());
    await sent;
    expect(state().messages.map((m) => m.content)).toEqual(["Grow?", "x = 1"]);
    expect(replacesPendingCell(state(), 1)).toBe(false);
  });

  it("drops what an ask given up on still sends", async () => {
    const { answer } = lateAnswer();
    const { send, controller, calls, push } = controllerWith({ answers: [answer] });
    void send("Slow?");
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    controller.stopWaiting();
    push({ askId: calls[0].args.askId, code: "x =" });
    expect(state().pendingAsks).toEqual({});
  });
});

describe("mending failed code", () => {
  const failure = (lines: number) => ({
    type: "error",
    data: Array.from({ length: lines }, (_, i) => `line ${i + 1}`).join("\n"),
    raised: true,
  });

  it("asks once more by itself when fixing is on, and stops after the second failure", async () => {
    const { runtime } = scriptedRuntime([failure(40), failure(2)]);
    const { send, calls, clearComposer } = controllerWith({ runtime, settings: { ...OLLAMA, fixAutomatically: true } });
    await send("Plot it");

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
    const { runtime } = scriptedRuntime([failure(1)]);
    const review = vi.fn(async (_outgoing: OutgoingRequest) => review.mock.calls.length === 1);
    const { send, calls } = controllerWith({ runtime, review, settings: { ...OLLAMA, fixAutomatically: true } });
    await send("Plot it");

    expect(review.mock.calls.map(([outgoing]) => outgoing.earlierMessages)).toEqual([0, 2]);
    expect(calls).toHaveLength(1);
    expect(state().messages).toHaveLength(2);
  });

  it.each([
    [
      "a failed answer while fixing is off",
      false,
      () => failure(1),
      { type: "error", data: "line 1", codeError: true },
    ],
    // The user chose to end the run.
    [
      "a run the user stopped",
      true,
      () => Promise.reject(new RuntimeStoppedError()),
      { type: "error", data: STOPPED_TEXT },
    ],
  ])("leaves alone %s", async (_case, fixAutomatically, run, output) => {
    const { runtime } = scriptedRuntime();
    runtime.runPythonAsync = async () => run();
    const { send, calls } = controllerWith({ runtime, settings: { ...OLLAMA, fixAutomatically } });
    await send("q");
    expect(calls).toHaveLength(1);
    expect(state().messages[1].output).toEqual(output);
  });
});

describe("showing what will be sent", () => {
  it("offers exactly what travels, and a cancel leaves no trace", async () => {
    const { runtime, files } = scriptedRuntime();
    useConversationStore.setState({ filesInfo: [{ name: "old.csv", info: "old summary" }] });
    const review = vi.fn(async () => false);
    const { send, calls, clearComposer, notify } = controllerWith({
      runtime,
      review,
      settings: { ...OLLAMA, modelProvider: "openai", openAIKey: "sk-secret" },
    });
    await send("Why?", [csv("a.csv", "x\n1\n")]);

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
    const shown: unknown[] = [];
    const { send, calls } = controllerWith({
      review: async (outgoing) => {
        shown.push(outgoing);
        return true;
      },
    });
    await send("q1");
    await send("q2", [csv("a.csv", "x\n")]);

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
    const { send, calls, notify } = controllerWith({ review, runtime: undefined });
    await send("Why?", [csv("a.csv", "x\n1\n")]);

    expect(review).not.toHaveBeenCalled();
    expect(calls).toEqual([]);
    expect(state().messages.map((m) => m.role)).toEqual(["user"]);
    expect(notify).toHaveBeenCalledWith(
      expect.objectContaining({ title: "Error with request: the Python environment is still loading." }),
    );
  });
});
