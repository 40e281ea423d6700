// The road of one question: previews, the user message, the files into the runtime with
// their summaries, the model service, the run of its code and the assistant message.
import type { UseToastOptions } from "@chakra-ui/react";
import type { ModelQuestion } from "../bridge/bridge";
import { readFirstLines, runCode, summarizeDataset } from "../runtime/procedures";
import type { PyodideRuntime } from "../runtime/types";
import type { ConversationState } from "../state/conversationStore";
import type { SettingsState } from "../state/settingsStore";
import type { TablePreview } from "../state/types";
import { errorText } from "../utils/errorText";
import { previewSpreadsheet } from "./previewSpreadsheet";

export const RUNTIME_MISSING_TEXT = "the Python environment is still loading";

export interface SendRequest {
  question: string;
  files: readonly File[];
  runtime: PyodideRuntime | undefined;
}

export interface SendCollaborators {
  settings: () => Pick<SettingsState, "modelProvider" | "openAIKey" | "ollamaPort">;
  conversation: () => Pick<
    ConversationState,
    "messages" | "filesInfo" | "addMessage" | "addFileInfo" | "setIsWaitingForResponse" | "startRun" | "finishRun"
  >;
  askOpenAI: (question: ModelQuestion) => Promise<string>;
  askOllama: (question: ModelQuestion) => Promise<string>;
  notify: (options: UseToastOptions) => unknown;
  /** Empties the composer once the user message is posted. */
  clearComposer: () => void;
}

const ERROR_NOTICE = { status: "error", duration: 5000, isClosable: true } as const;

/** JSON object text that keeps the map's order, which a plain object would not for numeric names. */
function summariesJson(summaries: Map<string, string>): string {
  const members = [...summaries].map(([name, info]) => `${JSON.stringify(name)}:${JSON.stringify(info)}`);
  return `{${members.join(",")}}`;
}

async function previewAll(files: readonly File[]): Promise<TablePreview[]> {
  const previews: TablePreview[] = [];
  for (const file of files) previews.push(...(await previewSpreadsheet(file)));
  return previews;
}

export async function sendQuestion(request: SendRequest, deps: SendCollaborators): Promise<void> {
  const { question, runtime } = request;
  const files = [...request.files];
  if (question.trim() === "") return;

  const { modelProvider, openAIKey, ollamaPort } = deps.settings();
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
  const earlierMessages = deps.conversation().messages;
  deps.conversation().addMessage({ role: "user", content: question, tableData });
  deps.clearComposer();

  try {
    const summaries = new Map<string, string>();
    for (const { name, info } of knownFiles) summaries.set(name, info);
    for (const file of files) {
      if (!runtime) throw new Error(RUNTIME_MISSING_TEXT);
      // The File itself goes to the runtime, which reads it lazily: its bytes are never copied.
      await runtime.FS.writeFile(file.name, file);
      const info = await summarizeDataset(await readFirstLines(file), runtime);
      summaries.set(file.name, info);
      deps.conversation().addFileInfo({ name: file.name, info });
    }

    deps.conversation().setIsWaitingForResponse(true);
    const ask = isOpenAI ? deps.askOpenAI : deps.askOllama;
    const code = await ask({
      question,
      csvData: summariesJson(summaries),
      messages: JSON.stringify(earlierMessages),
      apiKeyOrPort: credential,
    });
    // The cell is shown while its code runs, so that the run can be stopped there.
    deps.conversation().addMessage({ role: "assistant", content: code });
    const index = deps.conversation().messages.length - 1;
    const run = deps.conversation().startRun(index);
    const output = await runCode(runtime, code);
    deps.conversation().finishRun(index, run, output);
    deps.conversation().setIsWaitingForResponse(false);
  } catch (error) {
    console.error("Error with request:", error);
    deps.conversation().setIsWaitingForResponse(false);
    deps.notify({ ...ERROR_NOTICE, title: `Error with request: ${errorText(error)}.` });
  }
}
