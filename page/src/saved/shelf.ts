// The saved conversations as the user handles them: reopen the last one at start, open,
// start a new one, clear, delete, and find a saved conversation's files again. A reopened
// conversation is shown as it was and nothing runs; its files are attached to the fresh
// runtime only when they are still the same, or the user chose to use the changed one.
import type { UseToastOptions } from "@chakra-ui/react";
import type { Host } from "../bridge/host";
import type { ConversationList } from "../bridge/savedReplies";
import type { ConversationController } from "../conversation/controller";
import { readyRuntime, type RuntimeSource } from "../conversation/runtimeAccess";
import { writeIntoRuntime } from "../runtime/procedures";
import type { ConversationState } from "../state/conversationStore";
import { forgetSavedFiles, setSavedFile, useSavedFiles, type FileIdentity } from "../state/savedFiles";
import { errorText } from "../utils/errorText";
import { rememberChosenFiles } from "./fileIdentity";
import { readConversation } from "./records";
import type { ConversationSaver } from "./saver";

export interface ShelfDependencies {
  host: Pick<
    Host,
    | "listConversations"
    | "loadConversation"
    | "deleteConversation"
    | "deleteAllConversations"
    | "checkFile"
    | "locateFile"
    | "chosenFiles"
  >;
  saver: ConversationSaver;
  controller: Pick<ConversationController, "clear">;
  conversation: () => ConversationState;
  runtime: RuntimeSource;
  keep: () => boolean;
  notify: (options: UseToastOptions) => unknown;
  /** Asks whether to use a located file whose digest differs from the recorded one. */
  confirmChangedFile: (name: string) => Promise<boolean>;
  fetchFile?: (url: string) => Promise<Blob>;
}

export type ConversationPage = Pick<ConversationList, "conversations" | "next">;

export interface ConversationShelf {
  /** Shows the store's notice, if any, and reopens the last conversation while nothing is shown. */
  start(): Promise<void>;
  /** The first page of the saved conversations, newest first, or the page after `after`. */
  list(after?: string): Promise<ConversationPage>;
  /** The id of the conversation shown, once it is saved. */
  currentId(): string | undefined;
  open(id: string): Promise<void>;
  /** Starts an empty conversation; the current one stays saved. */
  startNew(): Promise<void>;
  /** Empties the current conversation and deletes it from the store. */
  clear(): Promise<void>;
  remove(id: string): Promise<void>;
  removeAll(): Promise<void>;
  /** Asks the user where a saved conversation's file is now and attaches it. */
  locate(name: string): Promise<void>;
  /** Learns where the files just chosen in the file chooser are. */
  filesChosen(files: readonly File[]): void;
}

const ERROR_NOTICE = { status: "error", duration: 8000, isClosable: true } as const;
// The first page is the host's, sized to open quickly; asking for more brings more at once.
const MORE_LIMIT = 50;

async function fetchBlob(url: string): Promise<Blob> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`the file could not be read (${response.status})`);
  return response.blob();
}

export function createShelf(deps: ShelfDependencies): ConversationShelf {
  const fetchFile = deps.fetchFile ?? fetchBlob;
  // Advanced whenever another conversation is shown, so late file work for an older one is dropped.
  let generation = 0;

  async function emptied(): Promise<number> {
    await deps.saver.detach();
    const mine = ++generation;
    // An empty page has nothing to end: its runtime (loading at start) is kept.
    if (deps.conversation().messages.length > 0) deps.controller.clear();
    forgetSavedFiles();
    return mine;
  }

  async function attach(mine: number, identity: FileIdentity, url: string): Promise<boolean> {
    try {
      const bytes = await fetchFile(url);
      const file = new File([bytes], identity.name, { lastModified: identity.modified });
      const runtime = await readyRuntime(deps.runtime);
      if (mine !== generation) return false;
      await writeIntoRuntime(runtime, file);
    } catch (error) {
      if (mine !== generation) return false;
      deps.notify({ ...ERROR_NOTICE, title: `${identity.name} could not be attached`, description: errorText(error) });
      setSavedFile(identity, "missing");
      return false;
    }
    if (mine !== generation) return false;
    setSavedFile(identity, "attached");
    return true;
  }

  async function reattach(mine: number, identity: FileIdentity) {
    if (!identity.path) return setSavedFile(identity, "missing");
    let check;
    try {
      check = await deps.host.checkFile(identity.path, identity.size, identity.sha256);
    } catch (error) {
      console.error(`Failed to check ${identity.name}:`, error);
      check = { state: "missing" as const };
    }
    if (mine !== generation) return;
    if (check.state === "same" && check.url) await attach(mine, identity, check.url);
    else setSavedFile(identity, check.state === "same" ? "missing" : check.state);
  }

  async function open(id: string) {
    if (id === deps.saver.id) return;
    let saved;
    try {
      saved = await deps.host.loadConversation(id);
    } catch (error) {
      deps.notify({ ...ERROR_NOTICE, title: "The conversation could not be opened", description: errorText(error) });
      return;
    }
    // From here the conversation is in memory; measurements of reopening start at this mark.
    performance.mark("conversation-loaded");
    const mine = await emptied();
    const read = readConversation(saved.records);
    deps.saver.adopt(id, read.files.length, () => deps.conversation().restore(read));
    for (const identity of read.files) setSavedFile(identity, "checking");
    await Promise.all(read.files.map((identity) => reattach(mine, identity)));
  }

  async function clear() {
    const old = deps.saver.id;
    await emptied();
    if (old !== undefined) await removeStored(old);
  }

  async function removeStored(id: string) {
    try {
      await deps.host.deleteConversation(id);
    } catch (error) {
      deps.notify({ ...ERROR_NOTICE, title: "The conversation could not be deleted", description: errorText(error) });
    }
  }

  return {
    async start() {
      let list;
      try {
        // Only the notice and the last opened are needed, and the latter is named wherever it sits.
        list = await deps.host.listConversations({ limit: 1 });
      } catch (error) {
        console.error("Failed to list the saved conversations:", error);
        return;
      }
      if (list.notice) deps.notify({ status: "warning", duration: null, isClosable: true, title: list.notice });
      const last = list.lastOpened;
      const nothingShown = deps.conversation().messages.length === 0 && deps.saver.id === undefined;
      if (deps.keep() && nothingShown && last) await open(last);
    },
    async list(after) {
      const { conversations, next } = await deps.host.listConversations(
        after === undefined ? {} : { after, limit: MORE_LIMIT },
      );
      return { conversations, next };
    },
    currentId: () => deps.saver.id,
    open,
    async startNew() {
      await emptied();
    },
    clear,
    async remove(id) {
      if (id === deps.saver.id) await clear();
      else await removeStored(id);
    },
    async removeAll() {
      // The conversation shown stays; should keeping resume, it is saved afresh.
      await deps.saver.detach();
      try {
        await deps.host.deleteAllConversations();
      } catch (error) {
        deps.notify({
          ...ERROR_NOTICE,
          title: "The saved conversations could not be deleted",
          description: errorText(error),
        });
        return;
      }
      deps.notify({
        status: "success",
        duration: 5000,
        isClosable: true,
        title: "All saved conversations were deleted.",
      });
    },
    async locate(name) {
      const entry = useSavedFiles.getState().files.find((file) => file.identity.name === name);
      if (!entry) return;
      const mine = generation;
      let located;
      try {
        located = await deps.host.locateFile(name);
      } catch (error) {
        deps.notify({ ...ERROR_NOTICE, title: `${name} could not be located`, description: errorText(error) });
        return;
      }
      if (!located || mine !== generation) return;
      // Nothing runs on changed data unless the user chose it.
      if (located.sha256 !== entry.identity.sha256 && !(await deps.confirmChangedFile(name))) return;
      const identity: FileIdentity = {
        name,
        size: located.size,
        modified: located.modified,
        sha256: located.sha256,
        path: located.path,
      };
      if (await attach(mine, identity, located.url)) deps.saver.putFile(identity);
    },
    filesChosen(files) {
      // Paths matter only to a conversation that is kept.
      if (deps.keep()) void rememberChosenFiles(deps.host, files);
    },
  };
}
