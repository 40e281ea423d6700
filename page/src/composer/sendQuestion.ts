// The road of one question: previews, the user message, the files into the runtime with
// their summaries, the model service, the run of its code and the assistant message.
import type { UseToastOptions } from "@chakra-ui/react";
import type { ModelQuestion } from "../bridge/bridge";
import { runCode, STOPPED_TEXT, summarizeDataset, writeIntoRuntime } from "../runtime/procedures";
import type { PyodideRuntime } from "../protocol/runtimeHandle";
import type { ConversationState } from "../state/conversationStore";
import type { SettingsState } from "../state/settingsStore";
import type { OutgoingRequest, RunResult, TablePreview } from "../state/types";
import { errorText } from "../utils/errorText";
import { fixQuestion } from "./fixQuestion";
import { newAskId, trackAsk } from "./pendingAsks";
import { fileTables } from "../files/fileTables";
import { summaryText } from "../files/summaryText";

export const RUNTIME_MISSING_TEXT = "the Python environment is still loading";

export interface SendRequest {
  question: string;
  files: readonly File[];
  runtime: PyodideRuntime | undefined;
  /** The question sent by itself to mend a failed answer: a failure of its answer stops there. */
  automaticFix?: boolean;
}

export interface SendCollaborators {
  settings: () => Pick<
    SettingsState,
    "modelProvider" | "openAIKey" | "ollamaPort" | "openAIModel" | "ollamaModel" | "fixAutomatically"
  >;
  conversation: () => Pick<
    ConversationState,
    | "messages"
    | "filesInfo"
    | "addMessage"
    | "addFileInfo"
    | "setIsWaitingForResponse"
    | "setLastSent"
    | "startRun"
    | "finishRun"
  >;
  askOpenAI: (question: ModelQuestion) => Promise<string>;
  askOllama: (question: ModelQuestion) => Promise<string>;
  cancelAsk: (askId: string) => Promise<unknown>;
  /** Where the host will send the request. */
  requestAddress: (service: "openai" | "ollama", ollamaAddress: string) => Promise<string>;
  /** Shows what will be sent and resolves true to send it; absent when the user chose not to review. */
  review?: (outgoing: OutgoingRequest) => Promise<boolean>;
  notify: (options: UseToastOptions) => unknown;
  /** Empties the composer once the user message is posted; absent for questions it did not hold. */
  clearComposer?: () => void;
}

const ERROR_NOTICE = { status: "error", duration: 5000, isClosable: true } as const;

/** JSON object text that keeps the entries' order, which a plain object would not for numeric names. */
function summariesJson(summaries: OutgoingRequest["summaries"]): string {
  const members = summaries.map(([name, info]) => `${JSON.stringify(name)}:${JSON.stringify(info)}`);
  return `{${members.join(",")}}`;
}

async function previewAll(files: readonly File[]): Promise<TablePreview[]> {
  const previews: TablePreview[] = [];
  for (const file of files) previews.push(...(await fileTables(file)).tables.map((table) => table.preview));
  return previews;
}

interface Summarized {
  /** The table's name as it travels: the file's, with its sheet for a workbook. */
  key: string;
  info: string;
}

async function summarize(files: readonly File[], runtime: PyodideRuntime | undefined): Promise<Summarized[]> {
  const summarized: Summarized[] = [];
  for (const file of files) {
    for (const table of (await fileTables(file)).tables) {
      if (!runtime) throw new Error(RUNTIME_MISSING_TEXT);
      const info = await summarizeDataset(await table.summaryHead(), runtime);
      summarized.push({ key: table.key, info: summaryText(info, table.readHint) });
    }
  }
  return summarized;
}

type Prepared = { summarized: Summarized[] } | { failure: unknown };

async function addressOf(deps: SendCollaborators, isOpenAI: boolean, ollamaPort: string): Promise<string> {
  try {
    return await deps.requestAddress(isOpenAI ? "openai" : "ollama", ollamaPort);
  } catch (error) {
    return `unknown (${errorText(error)})`;
  }
}

export async function sendQuestion(request: SendRequest, deps: SendCollaborators): Promise<void> {
  const { question, runtime } = request;
  const files = [...request.files];
  if (question.trim() === "") return;

  const { modelProvider, openAIKey, ollamaPort, openAIModel, ollamaModel, fixAutomatically } = deps.settings();
  const isOpenAI = modelProvider === "openai";
  const credential = isOpenAI ? openAIKey : ollamaPort;
  if (!credential) {
    deps.notify({
      ...ERROR_NOTICE,
      title: "Error",
      description: `Please set your ${isOpenAI ? "OpenAI key" : "Ollama port"} in the model settings.`,
    });
    return;
  }
  const knownFiles = deps.conversation().filesInfo;

  let tableData: TablePreview[];
  try {
    tableData = await previewAll(files);
  } catch {
    // An unreadable file ends the send before anything is posted; the composer keeps it all.
    return;
  }
  // The summaries are made before anything is posted, so that the review shows them exactly
  // as they will travel and a cancelled send leaves no trace. A failure here fails the send
  // once posted, as any later failure does.
  const prepared: Prepared = await summarize(files, runtime).then(
    (summarized) => ({ summarized }),
    (failure: unknown) => ({ failure }),
  );
  const earlierMessages = deps.conversation().messages;
  const summaries = new Map<string, string>();
  for (const { name, info } of knownFiles) summaries.set(name, info);
  if ("summarized" in prepared) for (const { key, info } of prepared.summarized) summaries.set(key, info);
  const outgoing: OutgoingRequest = {
    service: isOpenAI ? "OpenAI" : "Ollama",
    address: await addressOf(deps, isOpenAI, ollamaPort),
    question,
    summaries: [...summaries],
    earlierMessages: earlierMessages.length,
  };
  if ("summarized" in prepared && deps.review && !(await deps.review(outgoing))) return;

  const messageIndex = deps.conversation().messages.length;
  deps.conversation().addMessage({ role: "user", content: question, tableData });
  deps.clearComposer?.();

  // Set when the user stops waiting: from then on nothing of this send shows, not even a failure.
  let abandoned = false;
  let untrack = () => {};
  let failedOutput: RunResult | undefined;
  try {
    if ("failure" in prepared) throw prepared.failure;
    for (const file of files) {
      // Summaries need the runtime, so there is one whenever a file was summarised.
      await writeIntoRuntime(runtime!, file);
    }
    for (const { key, info } of prepared.summarized) deps.conversation().addFileInfo({ name: key, info });

    const askId = newAskId();
    untrack = trackAsk(askId, () => {
      abandoned = true;
      deps.conversation().setIsWaitingForResponse(false);
      deps.cancelAsk(askId).catch((error) => console.error("Failed to cancel the question:", error));
    });
    deps.conversation().setIsWaitingForResponse(true);
    deps.conversation().setLastSent({ messageIndex, outgoing });
    const ask = isOpenAI ? deps.askOpenAI : deps.askOllama;
    const code = await ask({
      question,
      csvData: summariesJson(outgoing.summaries),
      messages: JSON.stringify(earlierMessages),
      apiKeyOrPort: credential,
      model: isOpenAI ? openAIModel : ollamaModel,
      askId,
    });
    if (abandoned) return;
    // The cell is shown while its code runs, so that the run can be stopped there.
    deps.conversation().addMessage({ role: "assistant", content: code });
    const index = deps.conversation().messages.length - 1;
    const run = deps.conversation().startRun(index);
    // The answer's position is its table's key in the runtime.
    const output = await runCode(runtime, code, String(index));
    deps.conversation().finishRun(index, run, output);
    if (abandoned) return;
    deps.conversation().setIsWaitingForResponse(false);
    // Without a runtime nothing ran, and a stopped run was ended by the user: nothing to mend.
    if (output.type === "error" && runtime && output.data !== STOPPED_TEXT) failedOutput = output;
  } catch (error) {
    if (abandoned) return;
    console.error("Error with request:", error);
    deps.conversation().setIsWaitingForResponse(false);
    deps.notify({ ...ERROR_NOTICE, title: `Error with request: ${errorText(error)}.` });
  } finally {
    untrack();
  }

  if (failedOutput && fixAutomatically && !request.automaticFix) {
    await sendQuestion(
      { question: fixQuestion(failedOutput.data), files: [], runtime, automaticFix: true },
      { ...deps, clearComposer: undefined },
    );
  }
}
