import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { EditorView } from "@codemirror/view";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { runCode } from "../../runtime/procedures";
import type { PyodideRuntime } from "../../protocol/runtimeHandle";
import { useConversationStore } from "../../state/conversationStore";
import { useSettingsStore } from "../../state/settingsStore";
import { forgetHost, recordHost } from "../../testing/recordHost";
import type { Message, RunResult } from "../../state/types";
import { renderInKit } from "../../testing/renderInKit";
import { ConversationView } from "./ConversationView";

vi.mock("../../runtime/procedures", () => ({ runCode: vi.fn() }));
const run = vi.mocked(runCode);
const runtime = {} as PyodideRuntime;
const restart = vi.fn();

// CodeMirror measures text through ranges, which jsdom does not lay out.
Range.prototype.getClientRects = () =>
  ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as DOMRectList;
Range.prototype.getBoundingClientRect = () => new DOMRect();

const answer: Message = { role: "assistant", content: "x = 1\nx", output: { type: "string", data: "1" } };

beforeEach(() => {
  run.mockReset();
  restart.mockReset();
  document.documentElement.className = "";
  useConversationStore.setState({ messages: [{ role: "user", content: "q" }, answer], runs: {} });
});

function showCells(options: { ready?: boolean; dark?: boolean } = {}) {
  const { ready = true, dark = false } = options;
  return renderInKit(<ConversationView />, {
    runtime: ready ? runtime : undefined,
    controls: { restart, reset: vi.fn(), loadError: undefined },
    dark,
  });
}

function editCell(text: string, cell = 0) {
  const editor = document.querySelectorAll<HTMLElement>(".cm-editor")[cell];
  const view = EditorView.findFromDOM(editor)!;
  act(() => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } }));
}

const pressRun = (cell = 0) => userEvent.click(screen.getAllByRole("button", { name: "Run code" })[cell]);
const messages = () => useConversationStore.getState().messages;

function deferred() {
  let resolve!: (result: RunResult) => void;
  const promise = new Promise<RunResult>((done) => (resolve = done));
  return { promise, resolve };
}

describe("Ask to fix", { timeout: 20_000 }, () => {
  it("is offered for an error only, and sends the fix question as a new question", async () => {
    const failed: Message = {
      role: "assistant",
      content: "df['x']",
      output: { type: "error", data: "KeyError: 'x'", codeError: true },
    };
    // Not raised by the answer's code: nothing to mend.
    const unloaded: Message = {
      role: "assistant",
      content: "y = 1",
      output: { type: "error", data: "Pyodide is not loaded. Please re-open the app." },
    };
    useConversationStore.setState({ messages: [{ role: "user", content: "q", tableData: [] }, failed, unloaded] });
    useSettingsStore.setState({
      modelProvider: "ollama",
      ollamaPort: "http://127.0.0.1:9",
      ollamaModel: "llama3",
      reviewBeforeSending: false,
    });
    const host = recordHost(() => Promise.resolve("x = 2"));
    run.mockResolvedValue({ type: "string", data: "2" });
    showCells();

    const buttons = screen.getAllByRole("button", { name: "Ask to fix" });
    expect(buttons).toHaveLength(1);
    await userEvent.click(buttons[0]);
    const question = "The code above failed with this error:\nKeyError: 'x'\nPlease fix the code.";
    await waitFor(() => expect(messages()).toHaveLength(5));
    expect(messages()[3]).toEqual({ role: "user", content: question, tableData: [] });
    expect(messages()[4]).toEqual({ role: "assistant", content: "x = 2", output: { type: "string", data: "2" } });
    expect(host.find((call) => call.command === "ask_ollama")).toMatchObject({ args: { question } });
    forgetHost();
  });

  it("waits its turn: disabled while a question waits for its answer", () => {
    const failed: Message = {
      role: "assistant",
      content: "df['x']",
      output: { type: "error", data: "KeyError: 'x'", codeError: true },
    };
    useConversationStore.setState({ messages: [failed], pendingAsks: { "ask-1": { code: "" } } });
    showCells();
    expect(screen.getByRole("button", { name: "Ask to fix" })).toBeDisabled();
    act(() => useConversationStore.setState({ pendingAsks: {} }));
    expect(screen.getByRole("button", { name: "Ask to fix" })).toBeEnabled();
  });
});

describe("CodeCell", { timeout: 20_000 }, () => {
  it("runs the edited code and stores its output, keeping the returned code", async () => {
    run.mockResolvedValue({ type: "string", data: "edited result" });
    showCells();
    expect(screen.getByText("1", { selector: "p" })).toBeInTheDocument();
    editCell("y = 2\ny");
    await pressRun();
    expect(run).toHaveBeenCalledWith(runtime, "y = 2\ny", "1");
    expect(await screen.findByText("edited result")).toBeInTheDocument();
    expect(messages()[1]).toEqual({ ...answer, output: { type: "string", data: "edited result" } });
    expect(messages()[0]).toEqual({ role: "user", content: "q" });
  });

  it("waits for the runtime while it loads, offering Stop meanwhile", async () => {
    showCells({ ready: false });
    await pressRun();
    expect(run).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Stop" })).toBeInTheDocument();
    expect(messages()[1]).toBe(answer);
  });

  it("shows Stop while its code runs; Stop restarts the runtime and the run ends with its result", async () => {
    const pending = deferred();
    run.mockReturnValueOnce(pending.promise);
    showCells();
    await pressRun();
    expect(screen.queryByRole("button", { name: "Run code" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(restart).toHaveBeenCalledOnce();
    // The stopped runtime rejects the run, which runCode turns into this result.
    await act(async () => pending.resolve({ type: "error", data: "The run was stopped." }));
    expect(messages()[1].output).toEqual({ type: "error", data: "The run was stopped." });
    expect(screen.getByRole("button", { name: "Run code" })).toBeInTheDocument();
  });

  it.each([
    [59_000, null],
    [61_000, "Running for 1:01"],
    [3_725_000, "Running for 62:05"],
  ])("after %i ms of running the cell shows %s", (elapsed, shown) => {
    useConversationStore.setState({ runs: { 1: { id: 1, startedAt: Date.now() - elapsed } } });
    showCells();
    expect(screen.getByRole("button", { name: "Stop" })).toBeInTheDocument();
    expect(screen.queryByRole("timer")?.textContent ?? null).toBe(shown);
  });

  it("keeps a cell's edits as new messages arrive", async () => {
    run.mockResolvedValue({ type: "string", data: "ok" });
    showCells();
    editCell("edited = True");
    act(() => useConversationStore.getState().addMessage({ role: "assistant", content: "z = 3" }));
    await pressRun(0);
    expect(run).toHaveBeenLastCalledWith(runtime, "edited = True", "1");
    await pressRun(1);
    expect(run).toHaveBeenLastCalledWith(runtime, "z = 3", "2");
  });

  it("stays hidden while its pending cell shows the code, then shows with that cell's editor", () => {
    useConversationStore.setState({ pendingAsks: { ask: { code: "y = 2" } } });
    showCells();
    const streamed = EditorView.findFromDOM(document.querySelectorAll<HTMLElement>(".cm-editor")[1]);
    act(() => useConversationStore.getState().answerPendingAsk("ask", "y = 2"));
    expect(screen.getAllByRole("button", { name: "Run code" })).toHaveLength(1);
    expect(document.querySelectorAll(".cm-editor")).toHaveLength(2);
    act(() => void useConversationStore.getState().endPendingAsk("ask"));
    const editors = document.querySelectorAll<HTMLElement>(".cm-editor");
    expect(editors).toHaveLength(2);
    expect(EditorView.findFromDOM(editors[1])).toBe(streamed);
    expect(screen.getAllByRole("button", { name: "Run code" })).toHaveLength(2);
  });

  it("drops the result of a run whose conversation was cleared meanwhile", async () => {
    const pending = deferred();
    run.mockReturnValueOnce(pending.promise);
    showCells();
    await pressRun();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await act(() => useConversationStore.getState().clearConversation());
    const next: Message[] = [
      { role: "user", content: "next" },
      { role: "assistant", content: "new" },
    ];
    act(() => useConversationStore.setState({ messages: next }));
    await act(async () => pending.resolve({ type: "string", data: "stale" }));
    expect(messages()).toEqual(next);
  });

  it.each([
    [false, "cm-light", "cm-dark"],
    [true, "cm-dark", "cm-light"],
  ])("mirrors the colour mode on the root element (dark: %s)", async (dark, present, absent) => {
    document.documentElement.classList.add(absent);
    showCells({ dark });
    await waitFor(() => expect(document.documentElement).toHaveClass(present));
    expect(document.documentElement).not.toHaveClass(absent);
  });
});
