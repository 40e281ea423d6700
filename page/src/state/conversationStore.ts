// The conversation of this page load: messages, the files handed to the runtime, and the
// questions being answered. The saved part follows it to keep it across restarts.
import { create } from "zustand";
import type { PyodideRuntime } from "../protocol/runtimeHandle";
import type { FileInfo, Message, OutgoingRequest, RunResult } from "./types";

/** The last request handed to a model service, and the position of its question's message. */
export interface SentRecord {
  messageIndex: number;
  outgoing: OutgoingRequest;
}

/** A run of a cell's code that has not ended yet. */
export interface CellRun {
  id: number;
  /** When it started, in milliseconds since the epoch. */
  startedAt: number;
}

/** A saved conversation as it is shown again. */
export interface RestoredConversation {
  messages: Message[];
  filesInfo: FileInfo[];
  lastSent: SentRecord | undefined;
  /** The code of cells the user had edited, by message index. */
  edits: Record<number, string>;
}

/** A question with a model service now. */
export interface PendingAsk {
  /** The answer's code so far, while it streams in; empty until it begins. */
  code: string;
  /** The complete answer's message, drawn unseen until the pending cell showing its code goes. */
  answer?: number;
}

export interface ConversationState {
  messages: Message[];
  filesInfo: FileInfo[];
  /** The files handed to the runtime in this conversation, in order. */
  attachedFiles: File[];
  /** Cells' edited code, by message index: a cell drawn again, or restored, starts from it. */
  edits: Record<number, string>;
  /** Advanced by each restore, so that cells drawn for an earlier conversation start afresh. */
  opening: number;
  /** The questions with a model service now, by ask id. */
  pendingAsks: Record<string, PendingAsk>;
  lastSent: SentRecord | undefined;
  /** Runs in progress, by the index of the message whose code runs. */
  runs: Record<number, CellRun>;
  addMessage: (message: Message) => void;
  addFileInfo: (info: FileInfo) => void;
  attachFile: (file: File) => void;
  setFilesInfo: (filesInfo: FileInfo[]) => void;
  updateMessageOutput: (index: number, output: RunResult) => void;
  keepEdit: (index: number, code: string) => void;
  /** Marks the message's code as running; returns the run's id for `finishRun`. */
  startRun: (index: number) => number;
  /**
   * Ends the run and stores its output, unless a later run of the same message has started
   * or the conversation was cleared meanwhile (its index may now be another message's).
   */
  finishRun: (index: number, id: number, output: RunResult) => void;
  /** Never rejects: file-system failures are logged. */
  clearConversation: (runtime?: PyodideRuntime) => Promise<void>;
  addPendingAsk: (askId: string) => void;
  /** The ask's answer has grown to `code`; nothing when it is no longer pending, or complete. */
  growPendingAsk: (askId: string, code: string) => void;
  /**
   * Adds the ask's complete answer; while its pending cell shows code, the ask stays pending,
   * naming the answer's message. False when the ask was no longer pending.
   */
  answerPendingAsk: (askId: string, code: string) => boolean;
  /** Forgets the ask; false when it was no longer pending (given up on, or the conversation cleared). */
  endPendingAsk: (askId: string) => boolean;
  setLastSent: (record: SentRecord) => void;
  /** Shows a saved conversation as it was, without running anything; the store must be cleared first. */
  restore: (conversation: RestoredConversation) => void;
}

async function deleteRootFiles(runtime: PyodideRuntime): Promise<void> {
  const names = await runtime.FS.readdir("/");
  for (const name of names) {
    if (name === "." || name === "..") continue;
    const path = `/${name}`;
    if (await runtime.FS.isFile(path)) await runtime.FS.unlink(path);
  }
}

let lastRunId = 0;

function withOutput(messages: Message[], index: number, output: RunResult): Message[] {
  const copy = messages.slice();
  copy[index] = { ...copy[index], output };
  return copy;
}

export const useConversationStore = create<ConversationState>()((set, get) => ({
  messages: [],
  filesInfo: [],
  attachedFiles: [],
  edits: {},
  opening: 0,
  pendingAsks: {},
  lastSent: undefined,
  runs: {},
  addMessage: (message) => set((state) => ({ messages: [...state.messages, message] })),
  addFileInfo: (info) => set((state) => ({ filesInfo: [...state.filesInfo, info] })),
  attachFile: (file) => set((state) => ({ attachedFiles: [...state.attachedFiles, file] })),
  setFilesInfo: (filesInfo) => set({ filesInfo }),
  updateMessageOutput: (index, output) =>
    set((state) => {
      if (index < 0 || index >= state.messages.length) return state;
      return { messages: withOutput(state.messages, index, output) };
    }),
  keepEdit: (index, code) => set((state) => ({ edits: { ...state.edits, [index]: code } })),
  startRun: (index) => {
    const id = ++lastRunId;
    set((state) => ({ runs: { ...state.runs, [index]: { id, startedAt: Date.now() } } }));
    return id;
  },
  finishRun: (index, id, output) =>
    set((state) => {
      if (state.runs[index]?.id !== id) return state;
      const runs = { ...state.runs };
      delete runs[index];
      return { runs, messages: withOutput(state.messages, index, output) };
    }),
  clearConversation: async (runtime) => {
    // Clearing ends every wait: the questions of the old conversation are dropped.
    set({ messages: [], filesInfo: [], attachedFiles: [], edits: {}, runs: {}, lastSent: undefined, pendingAsks: {} });
    if (!runtime || !runtime.FS) {
      console.warn("Pyodide is not available or not initialized.");
      return;
    }
    try {
      await deleteRootFiles(runtime);
    } catch (error) {
      console.error("Failed to clear Pyodide file system:", error);
    }
  },
  addPendingAsk: (askId) => set((state) => ({ pendingAsks: { ...state.pendingAsks, [askId]: { code: "" } } })),
  growPendingAsk: (askId, code) => {
    const ask = get().pendingAsks[askId];
    if (!ask || ask.answer !== undefined) return;
    set((state) => ({ pendingAsks: { ...state.pendingAsks, [askId]: { code } } }));
  },
  answerPendingAsk: (askId, code) => {
    const ask = get().pendingAsks[askId];
    if (!ask) return false;
    set((state) => ({
      messages: [...state.messages, { role: "assistant", content: code }],
      pendingAsks:
        ask.code === ""
          ? state.pendingAsks
          : { ...state.pendingAsks, [askId]: { ...ask, answer: state.messages.length } },
    }));
    return true;
  },
  endPendingAsk: (askId) => {
    if (!(askId in get().pendingAsks)) return false;
    set((state) => {
      const pendingAsks = { ...state.pendingAsks };
      delete pendingAsks[askId];
      return { pendingAsks };
    });
    return true;
  },
  setLastSent: (record) => set({ lastSent: record }),
  restore: ({ messages, filesInfo, lastSent, edits }) =>
    set((state) => ({ messages, filesInfo, lastSent, edits, opening: state.opening + 1 })),
}));

/** Whether any question waits for its answer. */
export const isWaiting = (state: Pick<ConversationState, "pendingAsks">): boolean =>
  Object.keys(state.pendingAsks).length > 0;

/** Whether the message at `index` is an answer whose pending cell still shows its code. */
export const replacesPendingCell = (state: Pick<ConversationState, "pendingAsks">, index: number): boolean =>
  Object.values(state.pendingAsks).some((ask) => ask.answer === index);

/** The message at `index`: a view reading it is redrawn only when that message changes. */
export const useMessage = (index: number): Message | undefined =>
  useConversationStore((state) => state.messages[index]);
