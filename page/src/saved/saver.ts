// Follows the conversation store and writes what changed, one record per changed message,
// output, edit, review record or file; never the whole conversation again. Saves go to the
// host one at a time, in order; changes made meanwhile travel together in the next one.
import type { UseToastOptions } from "@chakra-ui/react";
import type { Host } from "../bridge/host";
import type { StoredRecord } from "../bridge/savedReplies";
import type { ConversationState } from "../state/conversationStore";
import { onCellEdit } from "../state/editedCode";
import type { Message } from "../state/types";
import { errorText } from "../utils/errorText";
import { identityOf } from "./fileIdentity";
import {
  NOT_KEPT_TEXT,
  editKey,
  editRecord,
  fileRecord,
  messageRecord,
  outputKey,
  outputRecord,
  questionCount,
  sentRecord,
  summaryRecord,
  titleOf,
} from "./records";
import { setSavedFile, type FileIdentity } from "../state/savedFiles";

/** An edit is written once typing has paused this long. */
export const EDIT_PAUSE_MS = 800;

interface StoreApi {
  getState(): ConversationState;
  subscribe(listener: (state: ConversationState, previous: ConversationState) => void): () => void;
}

export interface SaverDependencies {
  host: Pick<Host, "saveConversation">;
  store: StoreApi;
  /** Whether conversations are kept; off, nothing is written. */
  keep: () => boolean;
  notify: (options: UseToastOptions) => unknown;
  newId?: () => string;
}

export interface ConversationSaver {
  /** The saved conversation being followed; undefined until its first save. */
  readonly id: string | undefined;
  /** Writes what waits (edits still within their pause too) and resolves once every save has ended. */
  flush(): Promise<void>;
  /** Stops following the current conversation; the next change starts a new one. */
  detach(): Promise<void>;
  /**
   * Follows a conversation reopened from the store: `show` puts it in the conversation store,
   * and what it shows is taken as saved. `files` is how many file records it has.
   */
  adopt(id: string, files: number, show: () => void): void;
  /** Records a file's new identity (a located file the user chose to use). */
  putFile(identity: FileIdentity): void;
  /** Writes the conversation whole once, after keeping was turned back on. */
  resume(): void;
  dispose(): void;
}

interface Seen {
  messages: readonly Message[];
  filesInfo: ConversationState["filesInfo"];
  attachedFiles: readonly File[];
  lastSent: ConversationState["lastSent"];
}

const nothingSeen: Seen = { messages: [], filesInfo: [], attachedFiles: [], lastSent: undefined };
const seenOf = ({ messages, filesInfo, attachedFiles, lastSent }: ConversationState): Seen => ({
  messages,
  filesInfo,
  attachedFiles,
  lastSent,
});

export function createSaver(deps: SaverDependencies): ConversationSaver {
  const newId = deps.newId ?? (() => crypto.randomUUID());
  let id: string | undefined;
  // Advanced whenever the conversation followed changes, so late work for an older one is dropped.
  let generation = 0;
  let seen: Seen = seenOf(deps.store.getState());
  let puts = new Map<string, StoredRecord>();
  let removes = new Set<string>();
  let fileCount = 0;
  // Set while the store changes to what is already saved.
  let muted = false;
  const editTimers = new Map<number, { timer: ReturnType<typeof setTimeout>; write: () => void }>();
  let saving: Promise<void> = Promise.resolve();
  // Set from a failed save until one succeeds, so that a failing store is reported once.
  let failing = false;

  const put = (record: StoredRecord) => {
    removes.delete(record.key);
    puts.set(record.key, record);
  };
  const remove = (key: string) => {
    puts.delete(key);
    removes.add(key);
  };

  function collect(now: Seen, before: Seen) {
    now.messages.forEach((message, index) => {
      const old = before.messages[index];
      if (message === old) return;
      if (!old || old.content !== message.content || old.role !== message.role || old.tableData !== message.tableData)
        put(messageRecord(index, message));
      if (message.output && message.output !== old?.output) put(outputRecord(index, message.output));
    });
    if (now.lastSent && now.lastSent !== before.lastSent) put(sentRecord(now.lastSent));
    if (now.filesInfo !== before.filesInfo) now.filesInfo.forEach((info, at) => put(summaryRecord(at, info)));
    const added = now.attachedFiles.filter((file) => !before.attachedFiles.includes(file));
    for (const file of added) void recordFile(file);
  }

  async function recordFile(file: File) {
    const mine = generation;
    let identity: FileIdentity;
    try {
      identity = await identityOf(file);
    } catch (error) {
      console.error(`Failed to read ${file.name} to record it:`, error);
      return;
    }
    if (mine !== generation) return;
    setSavedFile(identity, "attached");
    writeFile(identity);
  }

  function writeFile(identity: FileIdentity) {
    if (!deps.keep()) return;
    put(fileRecord(fileCount++, identity));
    void flush();
  }

  function reportFailure(error: unknown) {
    console.error("Failed to save the conversation:", error);
    if (failing) return;
    failing = true;
    deps.notify({
      status: "error",
      duration: 8000,
      isClosable: true,
      title: "The conversation could not be saved",
      description: errorText(error),
    });
  }

  function showDropped(keys: readonly string[]) {
    const store = deps.store.getState();
    // The note is what the host already keeps in place of the output: it is not written back.
    quietly(() => {
      for (const key of keys) {
        const index = store.messages.findIndex((_, at) => outputKey(at) === key);
        if (index >= 0) store.updateMessageOutput(index, { type: "string", data: NOT_KEPT_TEXT });
      }
    });
  }

  function flush(): Promise<void> {
    if (puts.size === 0 && removes.size === 0) return saving;
    const messages = deps.store.getState().messages;
    if (id === undefined) {
      // A conversation is created by its first question, never by an edit or a file alone.
      if (messages.length === 0) return saving;
      id = newId();
    }
    const changes = {
      id,
      title: titleOf(messages),
      questions: questionCount(messages),
      put: [...puts.values()].sort((a, b) => a.position - b.position),
      remove: [...removes],
    };
    puts = new Map();
    removes = new Set();
    const mine = generation;
    saving = saving.then(async () => {
      try {
        const { dropped } = await deps.host.saveConversation(changes);
        failing = false;
        if (dropped.length > 0 && mine === generation) showDropped(dropped);
      } catch (error) {
        reportFailure(error);
      }
    });
    return saving;
  }

  function quietly(change: () => void) {
    muted = true;
    try {
      change();
    } finally {
      muted = false;
    }
  }

  const unsubscribe = deps.store.subscribe((state) => {
    const now = seenOf(state);
    if (deps.keep() && !muted) collect(now, seen);
    seen = now;
    void flush();
  });

  const stopEdits = onCellEdit((index, code) => {
    if (!deps.keep()) return;
    clearTimeout(editTimers.get(index)?.timer);
    const mine = generation;
    const write = () => {
      editTimers.delete(index);
      if (mine !== generation) return;
      const message = deps.store.getState().messages[index];
      if (!message) return;
      if (code === message.content) remove(editKey(index));
      else put(editRecord(index, code));
      void flush();
    };
    editTimers.set(index, { timer: setTimeout(write, EDIT_PAUSE_MS), write });
  });

  function writePendingEdits() {
    for (const { timer, write } of [...editTimers.values()]) {
      clearTimeout(timer);
      write();
    }
  }

  return {
    get id() {
      return id;
    },
    flush() {
      writePendingEdits();
      return flush();
    },
    async detach() {
      writePendingEdits();
      const done = flush();
      generation++;
      id = undefined;
      fileCount = 0;
      seen = nothingSeen;
      await done;
    },
    adopt(adopted, files, show) {
      generation++;
      id = adopted;
      fileCount = files;
      quietly(show);
    },
    putFile: (identity) => writeFile(identity),
    resume() {
      if (!deps.keep()) return;
      collect(seenOf(deps.store.getState()), nothingSeen);
      void flush();
    },
    dispose() {
      unsubscribe();
      stopEdits();
      for (const { timer } of editTimers.values()) clearTimeout(timer);
    },
  };
}
