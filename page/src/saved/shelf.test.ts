import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createHost } from "../bridge/host";
import type { CommandArgs } from "../bridge/transport";
import { useConversationStore } from "../state/conversationStore";
import { forgetSavedFiles, useSavedFiles } from "../state/savedFiles";
import { fakeRuntime } from "../testing/fakeRuntime";
import { NOT_KEPT_TEXT } from "./records";
import { createSaver, type ConversationSaver } from "./saver";
import { createShelf, type ConversationShelf } from "./shelf";

const store = useConversationStore;
const sales = { name: "sales.csv", size: 3, modified: 7, sha256: "aa", path: "/data/sales.csv" };
const notes = { name: "notes.csv", size: 1, modified: 5, sha256: "bb" };
const figure = '{"data":[{"type":"bar","x":[1],"y":[2]}]}';

// A saved conversation as the page wrote it: a question with its review record, a chart
// answer with an edit, an answer whose output the host dropped, and two files.
const records = [
  { key: "message:0", position: 0, kind: "question", body: { role: "user", content: "plot sales", tableData: [] } },
  {
    key: "sent:0",
    position: 0,
    kind: "sent",
    body: {
      service: "Ollama",
      address: "a",
      question: "plot sales",
      summaries: [["sales.csv", "s"]],
      earlierMessages: 0,
    },
  },
  { key: "message:1", position: 1, kind: "answer", body: { role: "assistant", content: "fig = px.bar(df)" } },
  { key: "output:1", position: 1, kind: "output", body: { type: "plotly", data: figure } },
  { key: "edit:1", position: 1, kind: "edit", body: { code: "fig = px.line(df)" } },
  { key: "message:2", position: 2, kind: "answer", body: { role: "assistant", content: "df" } },
  { key: "output:2", position: 2, kind: "output", body: { notKept: true } },
  { key: "summary:sales.csv", position: 0, kind: "summary", body: { name: "sales.csv", info: "s" } },
  { key: "file:sales.csv", position: 0, kind: "file", body: sales },
  { key: "file:notes.csv", position: 1, kind: "file", body: notes },
];

let calls: Array<[string, CommandArgs]>;
let answers: Record<string, (args: CommandArgs) => unknown>;
const host = createHost({
  invoke: async (command, args) => {
    calls.push([command, args]);
    const answer = answers[command];
    if (!answer) throw new Error(`unexpected ${command}`);
    return answer(args);
  },
});

let saver: ConversationSaver;
let shelf: ConversationShelf;
let runtime: ReturnType<typeof fakeRuntime>;
let confirm: ReturnType<typeof vi.fn<(name: string) => Promise<boolean>>>;
const notify = vi.fn();

beforeEach(() => {
  store.setState({ messages: [], filesInfo: [], attachedFiles: [], lastSent: undefined, runs: {}, edits: {} });
  forgetSavedFiles();
  calls = [];
  answers = {
    // The last opened is older than the one-entry page asked for at start.
    list_conversations: () => ({
      conversations: [{ id: "c2", title: "newer", questions: 0, updated: 2 }],
      next: "1.2",
      lastOpened: "c1",
      notice: null,
    }),
    load_conversation: ({ id }) => ({ id, title: "plot sales", questions: 1, updated: 1, records }),
    check_file: () => ({ state: "same", url: "lumera://file/1" }),
    save_conversation: () => ({ dropped: [] }),
    delete_conversation: () => null,
  };
  runtime = fakeRuntime();
  confirm = vi.fn(async () => false);
  notify.mockReset();
  const source = {
    getState: () => ({ kind: "ready", runtime: runtime.runtime }) as const,
    subscribe: () => () => {},
    restart: () => {},
    reset: () => {},
  };
  saver = createSaver({ host, store, keep: () => true, notify, newId: () => "fresh" });
  shelf = createShelf({
    host,
    saver,
    controller: { clear: () => void store.getState().clearConversation(runtime.runtime) },
    conversation: store.getState,
    runtime: source,
    keep: () => true,
    notify,
    confirmChangedFile: confirm,
    fetchFile: async () => new Blob(["a,b"]),
  });
});
afterEach(() => saver.dispose());

const fileStates = () =>
  Object.fromEntries(useSavedFiles.getState().files.map((file) => [file.identity.name, file.state]));
const commands = () => calls.map(([command]) => command);

describe("reopening saved conversations", () => {
  it("reopens the last one at start as it was shown, runs nothing, writes nothing and attaches the unchanged file", async () => {
    await shelf.start();
    const state = store.getState();
    expect(state.messages).toEqual([
      { role: "user", content: "plot sales", tableData: [] },
      { role: "assistant", content: "fig = px.bar(df)", output: { type: "plotly", data: figure } },
      { role: "assistant", content: "df", output: { type: "string", data: NOT_KEPT_TEXT } },
    ]);
    expect(state.edits).toEqual({ 1: "fig = px.line(df)" });
    expect(state.lastSent?.messageIndex).toBe(0);
    expect(state.filesInfo).toEqual([{ name: "sales.csv", info: "s" }]);
    expect(runtime.runtime.runPythonAsync).not.toHaveBeenCalled();
    expect(runtime.files.has("sales.csv")).toBe(true);
    // A file without a path (it was dropped, not chosen) cannot be checked: the user locates it.
    expect(fileStates()).toEqual({ "sales.csv": "attached", "notes.csv": "missing" });
    expect(commands()).toEqual(["list_conversations", "load_conversation", "check_file"]);
    expect(calls[0][1]).toEqual({ limit: 1 });
    expect(calls[2][1]).toEqual({ path: "/data/sales.csv", size: 3, sha256: "aa" });
    expect(shelf.currentId()).toBe("c1");
  });

  it.each(["changed", "missing"] as const)(
    "leaves a %s file out of the runtime and says so on its chip",
    async (state) => {
      answers.check_file = () => (state === "changed" ? { state, url: "lumera://file/1", sha256: "zz" } : { state });
      await shelf.open("c1");
      expect(runtime.files.has("sales.csv")).toBe(false);
      expect(fileStates()["sales.csv"]).toBe(state);
    },
  );

  it("uses a located file with another digest only once the user agrees, and records it", async () => {
    answers.check_file = () => ({ state: "missing" });
    answers.locate_file = () => ({ ...sales, path: "/moved/sales.csv", sha256: "zz", url: "lumera://file/2" });
    await shelf.open("c1");
    await shelf.locate("sales.csv");
    expect(confirm).toHaveBeenCalledWith("sales.csv");
    expect(runtime.files.has("sales.csv")).toBe(false);

    confirm.mockResolvedValue(true);
    await shelf.locate("sales.csv");
    expect(runtime.files.has("sales.csv")).toBe(true);
    expect(fileStates()["sales.csv"]).toBe("attached");
    await saver.flush();
    const save = calls.find(([command]) => command === "save_conversation")![1];
    expect(save).toMatchObject({
      id: "c1",
      put: [{ key: "file:sales.csv", body: { path: "/moved/sales.csv", sha256: "zz" } }],
    });
  });

  it("attaches a located file with the recorded digest without asking", async () => {
    answers.check_file = () => ({ state: "missing" });
    answers.locate_file = () => ({ ...sales, path: "/moved/sales.csv", url: "lumera://file/2" });
    await shelf.open("c1");
    await shelf.locate("sales.csv");
    expect(confirm).not.toHaveBeenCalled();
    expect(fileStates()["sales.csv"]).toBe("attached");
  });

  it("Clear conversation deletes the stored one; New conversation keeps it", async () => {
    await shelf.open("c1");
    await shelf.startNew();
    expect(store.getState().messages).toEqual([]);
    expect(commands()).not.toContain("delete_conversation");
    await shelf.open("c1");
    await shelf.clear();
    expect(store.getState().messages).toEqual([]);
    expect(calls.at(-1)).toEqual(["delete_conversation", { id: "c1" }]);
    expect(shelf.currentId()).toBeUndefined();
  });

  it("shows the damaged store's notice once and keeps what is shown when a load fails", async () => {
    answers.list_conversations = () => ({
      conversations: [],
      lastOpened: null,
      notice: "The saved conversations could not be read.",
    });
    store.getState().addMessage({ role: "user", content: "mine" });
    await shelf.start();
    expect(notify).toHaveBeenCalledTimes(1);
    expect(notify.mock.calls[0][0]).toMatchObject({ title: "The saved conversations could not be read." });
    answers.load_conversation = ({ id }) => Promise.reject(new Error(`No saved conversation ${id}.`));
    await shelf.open("gone");
    expect(store.getState().messages).toEqual([{ role: "user", content: "mine" }]);
    expect(notify.mock.calls[1][0]).toMatchObject({ description: "No saved conversation gone." });
  });
});
