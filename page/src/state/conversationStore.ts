// The conversation of this page load: messages, the files handed to the runtime, and
// whether a question is being answered. Held in memory only.
import { create } from "zustand";
import type { PyodideRuntime } from "../runtime/types";
import type { FileInfo, Message, OutgoingRequest, RunResult } from "./types";

/** The last request handed to a model service, and the position of its question's message. */
export interface SentRecord {
  messageIndex: number;
  outgoing: OutgoingRequest;
}

export interface ConversationState {
  messages: Message[];
  filesInfo: FileInfo[];
  isWaitingForResponse: boolean;
  lastSent: SentRecord | undefined;
  addMessage: (message: Message) => void;
  addFileInfo: (info: FileInfo) => void;
  setFilesInfo: (filesInfo: FileInfo[]) => void;
  updateMessageOutput: (index: number, output: RunResult) => void;
  /** Never rejects: file-system failures are logged. */
  clearConversation: (runtime?: PyodideRuntime) => Promise<void>;
  setIsWaitingForResponse: (flag: boolean) => void;
  setLastSent: (record: SentRecord) => void;
}

async function deleteRootFiles(runtime: PyodideRuntime): Promise<void> {
  const names = await runtime.FS.readdir("/");
  for (const name of names) {
    if (name === "." || name === "..") continue;
    const path = `/${name}`;
    if (await runtime.FS.isFile(path)) await runtime.FS.unlink(path);
  }
}

export const useConversationStore = create<ConversationState>()((set) => ({
  messages: [],
  filesInfo: [],
  isWaitingForResponse: false,
  lastSent: undefined,
  addMessage: (message) => set((state) => ({ messages: [...state.messages, message] })),
  addFileInfo: (info) => set((state) => ({ filesInfo: [...state.filesInfo, info] })),
  setFilesInfo: (filesInfo) => set({ filesInfo }),
  updateMessageOutput: (index, output) =>
    set((state) => {
      if (index < 0 || index >= state.messages.length) return state;
      const messages = state.messages.slice();
      messages[index] = { ...messages[index], output };
      return { messages };
    }),
  clearConversation: async (runtime) => {
    set({ messages: [], filesInfo: [], lastSent: undefined });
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
  setIsWaitingForResponse: (flag) => set({ isWaitingForResponse: flag }),
  setLastSent: (record) => set({ lastSent: record }),
}));
