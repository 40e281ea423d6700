// The one place a question's life is decided: ask, fix, re-run, stop, stop waiting and clear.
// A generation number, advanced by clearing, drops whatever an older conversation still
// delivers; code runs on the runtime current when it runs, never on one kept from earlier.
import type { UseToastOptions } from "@chakra-ui/react";
import type { Host } from "../bridge/host";
import type { ModelService } from "../bridge/modelService";
import { fileTables } from "../files/fileTables";
import { summaryText } from "../files/summaryText";
import { runCode, summarizeDataset, writeIntoRuntime } from "../runtime/procedures";
import type { PyodideRuntime } from "../protocol/runtimeHandle";
import type { ConversationState } from "../state/conversationStore";
import { chosenModel, chosenService, type SettingsState } from "../state/settingsStore";
import type { OutgoingRequest, RunResult, TablePreview } from "../state/types";
import { currentCellCode } from "../state/editedCode";
import { errorText } from "../utils/errorText";
import { newAskId } from "./askIds";
import { fixQuestion } from "./fixQuestion";
import { conversationJson, outgoingRequest, summariesJson } from "./outgoing";
import { readyRuntime, runtimeNow, type RuntimeSource } from "./runtimeAccess";

export interface ConversationDependencies {
  host: Pick<Host, "ask" | "cancelAsk" | "requestAddress" | "onAskProgress">;
  runtime: RuntimeSource;
  settings: () => Pick<
    SettingsState,
    | "modelProvider"
    | "openAIKey"
    | "ollamaPort"
    | "openAIModel"
    | "ollamaModel"
    | "serverAddress"
    | "serverKey"
    | "serverModel"
    | "fixAutomatically"
    | "reviewBeforeSending"
  >;
  conversation: () => ConversationState;
  /** Shows what will be sent and resolves true to send it. */
  review: (outgoing: OutgoingRequest) => Promise<boolean>;
  notify: (options: UseToastOptions) => unknown;
  /** Resolves once the page has drawn what the store holds now. */
  drawn: () => Promise<void>;
  /** Resolves just after the page has painted a frame, before the next one begins. */
  betweenFrames: () => Promise<void>;
}

export interface AskRequest {
  question: string;
  files?: readonly File[];
  /** Empties the composer once the user message is posted. */
  clearComposer?: () => void;
}

export interface ConversationController {
  /** Sends a question; resolves once its life has ended. */
  ask(request: AskRequest): Promise<void>;
  /** Asks the model to mend code that failed with `error`. */
  fix(error: string): Promise<void>;
  /** Runs a cell's code again, as it stands in the cell. */
  rerun(index: number, code: string): Promise<void>;
  /** Runs every answer's code again, in order, each as it stands in its cell. */
  runAll(): Promise<void>;
  /** Ends whatever runs: the runtime is replaced, and the runs end as stopped. */
  stop(): void;
  /** Gives up on every question waiting for its answer. */
  stopWaiting(): void;
  /** Starts an empty conversation on a fresh runtime; nothing of the old one shows afterwards. */
  clear(): void;
}

const ERROR_NOTICE = { status: "error", duration: 5000, isClosable: true } as const;

// Most failure texts end bare, some as sentences ("The model sent nothing for 60 seconds."):
// the notice ends with one full stop either way.
const asSentence = (text: string) => (text.endsWith(".") ? text : `${text}.`);

function missingCredentialText(settings: ReturnType<ConversationDependencies["settings"]>): string {
  const what = { openai: "OpenAI key", ollama: "Ollama port", compatible: "server address" }[settings.modelProvider];
  return `Please set your ${what} in the model settings.`;
}

interface Summarized {
  /** The table's name as it travels: the file's, with its sheet for a workbook. */
  key: string;
  info: string;
}

type Prepared = { summarized: Summarized[] } | { failure: unknown };

export function createConversationController(deps: ConversationDependencies): ConversationController {
  let generation = 0;
  const store = deps.conversation;
  // Only shown while pending: progress of an ask given up on or cleared is dropped by the store.
  // The first code opens the pending cell, drawn afresh: begun just after a paint, it does not
  // share a frame with the drawing of the question it answers.
  deps.host.onAskProgress((askId, code) => {
    if (store().pendingAsks[askId]?.code !== "") store().growPendingAsk(askId, code);
    else void deps.betweenFrames().then(() => store().growPendingAsk(askId, code));
  });

  async function previewAll(files: readonly File[]): Promise<TablePreview[] | undefined> {
    const previews: TablePreview[] = [];
    for (const file of files) {
      try {
        previews.push(...(await fileTables(file)).tables.map((table) => table.preview));
      } catch (error) {
        deps.notify({ ...ERROR_NOTICE, title: `${file.name} cannot be read`, description: errorText(error) });
        return undefined;
      }
    }
    return previews;
  }

  async function summarize(files: readonly File[]): Promise<Summarized[]> {
    const summarized: Summarized[] = [];
    for (const file of files) {
      for (const table of (await fileTables(file)).tables) {
        const info = await summarizeDataset(await table.summaryHead(), runtimeNow(deps.runtime));
        summarized.push({ key: table.key, info: summaryText(info, table.readHint) });
      }
    }
    return summarized;
  }

  async function addressOf(service: ModelService): Promise<string> {
    try {
      return await deps.host.requestAddress(service);
    } catch (error) {
      return `unknown (${errorText(error)})`;
    }
  }

  /**
   * Runs code on the runtime current now (or once a loading one is ready) and stores its output;
   * undefined when there was no runtime to run it on.
   */
  async function runCell(index: number, code: string): Promise<RunResult | undefined> {
    const run = store().startRun(index);
    let runtime: PyodideRuntime;
    try {
      runtime = await readyRuntime(deps.runtime);
    } catch (error) {
      store().finishRun(index, run, { type: "error", data: `Error: ${errorText(error)}` });
      return undefined;
    }
    // The answer's position is its table's key in the runtime.
    const output = await runCode(runtime, code, String(index));
    store().finishRun(index, run, output);
    return output;
  }

  async function ask(request: AskRequest, automaticFix = false): Promise<void> {
    const { question } = request;
    const files = [...(request.files ?? [])];
    if (question.trim() === "") return;
    const mine = generation;
    const current = () => mine === generation;

    const settings = deps.settings();
    const service = chosenService(settings);
    if (!service) {
      deps.notify({ ...ERROR_NOTICE, title: "Error", description: missingCredentialText(settings) });
      return;
    }
    const knownFiles = store().filesInfo;

    // An unreadable file ends the send before anything is posted; the composer keeps it all.
    const tableData = await previewAll(files);
    if (!tableData || !current()) return;
    // The summaries are made before anything is posted, so that the review shows them exactly
    // as they will travel and a cancelled send leaves no trace. A failure here fails the send
    // once posted, as any later failure does.
    const prepared: Prepared = await summarize(files).then(
      (summarized) => ({ summarized }),
      (failure: unknown) => ({ failure }),
    );
    const earlierMessages = store().messages;
    const outgoing = outgoingRequest({
      service,
      address: await addressOf(service),
      question,
      knownFiles,
      summarized: "summarized" in prepared ? prepared.summarized.map(({ key, info }) => [key, info]) : [],
      earlierMessages: earlierMessages.length,
    });
    if ("summarized" in prepared && settings.reviewBeforeSending && !(await deps.review(outgoing))) return;
    if (!current()) return;

    const messageIndex = store().messages.length;
    store().addMessage({ role: "user", content: question, tableData });
    request.clearComposer?.();

    const askId = newAskId();
    let asked = false;
    let code: string;
    try {
      if ("failure" in prepared) throw prepared.failure;
      for (const file of files) {
        await writeIntoRuntime(runtimeNow(deps.runtime), file);
        if (!current()) return;
        store().attachFile(file);
      }
      for (const { key, info } of prepared.summarized) store().addFileInfo({ name: key, info });
      store().addPendingAsk(askId);
      asked = true;
      store().setLastSent({ messageIndex, outgoing });
      code = await deps.host.ask(service, {
        question,
        csvData: summariesJson(outgoing.summaries),
        messages: conversationJson(earlierMessages),
        model: chosenModel(settings),
        askId,
      });
    } catch (error) {
      // Given up on or cleared: from then on nothing of this send shows, not even a failure.
      const wasPending = store().endPendingAsk(askId);
      if (!current() || (asked && !wasPending)) return;
      console.error("Error with request:", error);
      deps.notify({ ...ERROR_NOTICE, title: `Error with request: ${asSentence(errorText(error))}` });
      return;
    }
    // Drawing the answer in its pending cell's place is the stream's longest piece of work. It
    // is split over two frames, each begun just after a paint, so that it holds back neither
    // the rest of a frame nor much of one: first the answer's cell is drawn unseen while the
    // pending cell still shows the code, then the pending cell goes and the cell shows,
    // keeping the pending cell's editor.
    await deps.betweenFrames();
    if (!current() || !store().answerPendingAsk(askId, code)) return;
    const index = store().messages.length - 1;
    if (store().pendingAsks[askId]?.answer !== undefined) await deps.betweenFrames();
    store().endPendingAsk(askId);
    if (!current()) return;

    // The cell is shown while its code runs, so that the run can be stopped there. It is drawn
    // first: drawing a new cell takes the page tens of milliseconds, which would otherwise
    // stall it just as the run starts.
    await deps.drawn();
    if (!current()) return;
    const output = await runCell(index, code);
    if (!current()) return;
    // Only what the answer's code raised can be mended: not a missing runtime or a stopped run.
    const failed = output?.type === "error" && output.codeError === true;
    if (failed && settings.fixAutomatically && !automaticFix) await ask({ question: fixQuestion(output.data) }, true);
  }

  function giveUp(askIds: readonly string[]) {
    for (const askId of askIds) {
      deps.host.cancelAsk(askId).catch((error) => console.error("Failed to cancel the question:", error));
    }
  }

  return {
    ask: (request) => ask(request),
    fix: (error) => ask({ question: fixQuestion(error) }),
    rerun: async (index, code) => {
      await runCell(index, code);
    },
    async runAll() {
      const mine = generation;
      const answers = store().messages.length;
      for (let index = 0; index < answers && mine === generation; index++) {
        const message = store().messages[index];
        if (message?.role === "assistant") await runCell(index, currentCellCode(index) ?? message.content);
      }
    },
    stop: () => deps.runtime.restart(),
    stopWaiting() {
      const askIds = Object.keys(store().pendingAsks);
      for (const askId of askIds) store().endPendingAsk(askId);
      giveUp(askIds);
    },
    clear() {
      generation++;
      const askIds = Object.keys(store().pendingAsks);
      // The next conversation gets a fresh runtime, so nothing an answer did (globals, replaced
      // built-ins, files) survives into it; the old runtime and its files end with it.
      deps.runtime.reset();
      store().clearConversation();
      giveUp(askIds);
    },
  };
}
