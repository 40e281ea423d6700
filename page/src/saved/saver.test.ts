import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createHost } from "../bridge/host";
import type { ConversationChanges } from "../bridge/savedReplies";
import { useConversationStore } from "../state/conversationStore";
import { noteCellEdit } from "../state/editedCode";
import { forgetSavedFiles } from "../state/savedFiles";
import type { OutgoingRequest } from "../state/types";
import { rememberChosenFiles } from "./fileIdentity";
import { NOT_KEPT_TEXT } from "./records";
import { EDIT_PAUSE_MS, createSaver, type ConversationSaver } from "./saver";

const store = useConversationStore;
const outgoing: OutgoingRequest = { service: "Ollama", address: "a", question: "q", summaries: [], earlierMessages: 0 };

let saves: ConversationChanges[];
let dropped: string[];
let keep: boolean;
let saver: ConversationSaver;
const host = createHost({
  invoke: async (command, args) => {
    if (command === "save_conversation") {
      const save = args as unknown as ConversationChanges;
      saves.push(save);
      return { dropped: dropped.filter((key) => save.put.some((record) => record.key === key)) };
    }
    if (command === "chosen_files")
      return [{ name: "sales.csv", path: "/data/sales.csv", size: 3, modified: 7, sha256: "c0ffee" }];
    throw new Error(`unexpected ${command}`);
  },
});

/** What each save wrote: its put keys and removed keys. */
const written = () => saves.map((save) => [save.put.map((record) => record.key), save.remove]);

beforeEach(() => {
  store.setState({ messages: [], filesInfo: [], attachedFiles: [], lastSent: undefined, runs: {}, edits: {} });
  forgetSavedFiles();
  saves = [];
  dropped = [];
  keep = true;
  saver = createSaver({ host, store, keep: () => keep, notify: vi.fn(), newId: () => "c1" });
});
afterEach(() => {
  saver.dispose();
  vi.useRealTimers();
});

async function askedAndAnswered() {
  store.getState().addMessage({
    role: "user",
    content: "  How   many rows are there in the whole of sales.csv, by region and month?",
  });
  store.getState().setLastSent({ messageIndex: 0, outgoing });
  store.getState().addMessage({ role: "assistant", content: "len(df)" });
  store.getState().updateMessageOutput(1, { type: "string", data: "3" });
  await saver.flush();
}

describe("saving a conversation as it changes", () => {
  it("writes each message, output and review record once, never the whole conversation again", async () => {
    await askedAndAnswered();
    store.getState().addMessage({ role: "user", content: "plot it" });
    store.getState().updateMessageOutput(1, { type: "plotly", data: "{}" });
    await saver.flush();
    expect(saves.flatMap((save) => save.put.map((record) => record.key))).toEqual([
      "message:0",
      "sent:0",
      "message:1",
      "output:1",
      "message:2",
      "output:1",
    ]);
    expect(saves.every((save) => save.id === "c1")).toBe(true);
    expect(saves.at(-1)).toMatchObject({
      title: "How many rows are there in the whole of sales.csv, by…",
      questions: 2,
    });
    // The message record carries no output: the output is its own record.
    expect(saves[0].put[0]).toEqual({
      key: "message:0",
      position: 0,
      kind: "question",
      body: { role: "user", content: expect.stringContaining("How") },
    });
  });

  it("writes an edit once typing pauses, and removes it when the code is back to the answer's", async () => {
    await askedAndAnswered();
    saves = [];
    vi.useFakeTimers();
    noteCellEdit(1, "len(df) + 1");
    noteCellEdit(1, "len(df) + 2");
    expect(saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(EDIT_PAUSE_MS);
    noteCellEdit(1, "len(df)");
    await vi.advanceTimersByTimeAsync(EDIT_PAUSE_MS);
    expect(written()).toEqual([
      [["edit:1"], []],
      [[], ["edit:1"]],
    ]);
    expect(saves[0].put[0].body).toEqual({ code: "len(df) + 2" });
  });

  it("records a chosen file by its path and digest from the host, any other by the digest of its bytes", async () => {
    const chosen = new File(["a,b"], "sales.csv");
    const dropped = new File(["x"], "notes.csv", { lastModified: 5 });
    await rememberChosenFiles(host, [chosen, dropped]);
    await askedAndAnswered();
    store.getState().attachFile(chosen);
    store.getState().attachFile(dropped);
    await vi.waitFor(() => expect(saves.flatMap((save) => save.put).filter((r) => r.kind === "file")).toHaveLength(2));
    const files = saves.flatMap((save) => save.put).filter((record) => record.kind === "file");
    expect(files.map((record) => record.body)).toEqual([
      { name: "sales.csv", size: 3, modified: 7, sha256: "c0ffee", path: "/data/sales.csv" },
      // SHA-256 of "x".
      {
        name: "notes.csv",
        size: 1,
        modified: 5,
        sha256: "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881",
      },
    ]);
  });

  it("writes nothing while keeping is off, and the whole conversation once it is turned back on", async () => {
    keep = false;
    await askedAndAnswered();
    noteCellEdit(1, "edited");
    await saver.flush();
    expect(saves).toEqual([]);
    keep = true;
    saver.resume();
    await saver.flush();
    expect(written()).toEqual([[["message:0", "sent:0", "message:1", "output:1"], []]]);
  });

  it("reports a failing store once, not at every change", async () => {
    const notify = vi.fn();
    saver.dispose();
    saver = createSaver({
      host: { saveConversation: () => Promise.reject(new Error("disk full")) },
      store,
      keep: () => true,
      notify,
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await askedAndAnswered();
    expect(notify).toHaveBeenCalledOnce();
    expect(notify.mock.calls[0][0]).toMatchObject({
      title: "The conversation could not be saved",
      description: "disk full",
    });
  });

  it("shows a note in place of an output the host dropped, without writing the note back", async () => {
    dropped = ["output:1"];
    await askedAndAnswered();
    expect(store.getState().messages[1].output).toEqual({ type: "string", data: NOT_KEPT_TEXT });
    store.getState().addMessage({ role: "user", content: "next" });
    await saver.flush();
    expect(written().at(-1)).toEqual([["message:2"], []]);
  });

  it("writes edits still within their pause to the old conversation on detaching; the next question starts a new one", async () => {
    await askedAndAnswered();
    vi.useFakeTimers();
    noteCellEdit(1, "len(df) * 2");
    saver.dispose();
    let next = 2;
    saver = createSaver({ host, store, keep: () => true, notify: vi.fn(), newId: () => `c${next++}` });
    saver.adopt("c1", 0, () => {});
    noteCellEdit(1, "len(df) * 3");
    await saver.detach();
    store.setState({ messages: [], lastSent: undefined });
    store.getState().addMessage({ role: "user", content: "new" });
    await saver.flush();
    expect(saves.slice(-2).map((save) => [save.id, save.put.map((record) => record.key)])).toEqual([
      ["c1", ["edit:1"]],
      ["c2", ["message:0"]],
    ]);
  });
});
