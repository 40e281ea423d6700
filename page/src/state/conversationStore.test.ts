import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeRuntime } from "../testing/fakeRuntime";
import { useConversationStore } from "./conversationStore";
import type { Message } from "./types";

const store = useConversationStore;

const user = (content: string): Message => ({ role: "user", content, tableData: [] });
const assistant = (content: string): Message => ({
  role: "assistant",
  content,
  output: { type: "string", data: "old" },
});

beforeEach(() => store.setState({ messages: [], filesInfo: [], pendingAsks: {} }));
afterEach(() => vi.restoreAllMocks());

describe("conversation store", () => {
  it("replaces only the output of the message it is given, keeping its place and field order", () => {
    const [a, b, c] = [user("q"), assistant("print(1)"), user("next")];
    [a, b, c].forEach(store.getState().addMessage);
    store.getState().updateMessageOutput(1, { type: "plotly", data: "{}" });
    const messages = store.getState().messages;
    expect(messages[0]).toBe(a);
    expect(messages[2]).toBe(c);
    expect(JSON.stringify(messages[1])).toBe(
      '{"role":"assistant","content":"print(1)","output":{"type":"plotly","data":"{}"}}',
    );
    expect(b.output).toEqual({ type: "string", data: "old" });
  });

  it("keeps a second record for a file attached again under the same name", () => {
    store.getState().addFileInfo({ name: "a.csv", info: "x" });
    store.getState().addFileInfo({ name: "a.csv", info: "y" });
    expect(store.getState().filesInfo.map((f) => f.info)).toEqual(["x", "y"]);
  });

  it("clears without a runtime, with a warning, and ends every wait", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    store.getState().addMessage(user("q"));
    store.getState().addFileInfo({ name: "a.csv", info: "x" });
    store.getState().addPendingAsk("ask-1");
    await store.getState().clearConversation();
    expect(store.getState()).toMatchObject({ messages: [], filesInfo: [], pendingAsks: {} });
    expect(warn).toHaveBeenCalledWith("Pyodide is not available or not initialized.");
  });

  it("deletes the root's files and keeps its directories", async () => {
    const { runtime, files, dirs } = fakeRuntime();
    files.set("data.csv", new Uint8Array());
    dirs.add("tmp");
    store.getState().addMessage(user("q"));
    await store.getState().clearConversation(runtime);
    expect(vi.mocked(runtime.FS.unlink).mock.calls).toEqual([["/data.csv"]]);
    expect(dirs).toEqual(new Set(["tmp"]));
    expect(store.getState().messages).toEqual([]);
  });

  it("logs a failing file system and still ends with empty lists", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { runtime } = fakeRuntime();
    vi.mocked(runtime.FS.readdir).mockRejectedValue(new Error("io"));
    store.getState().addMessage(user("q"));
    await expect(store.getState().clearConversation(runtime)).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith("Failed to clear Pyodide file system:", expect.any(Error));
    expect(store.getState().messages).toEqual([]);
  });
});
