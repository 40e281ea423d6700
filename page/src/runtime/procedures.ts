// The page's work in the runtime: a file's dataset summary, and running an answer's code
// into a RunResult.
import { errorText } from "../utils/errorText";
import type { RunResult } from "../state/types";
import { runResultOf } from "./runResult";
import { utf8Copy } from "./transcode";
import { fileKind } from "../files/fileKinds";
import { RuntimeStoppedError } from "../protocol/messages";
import frameCsvScript from "./frame_csv.py?raw";
import summaryScript from "./summary.py?raw";
import wrapperScript from "./wrapper.py?raw";
import type { PyodideRuntime } from "../protocol/runtimeHandle";

// The code reaches the wrapper's exec through this global, never through its source text.
export const CODE_GLOBAL = "user_code";
// The key under which the runtime keeps the data frame a run turned into its table.
export const RESULT_KEY_GLOBAL = "result_key";
export const NOT_LOADED_TEXT = "Pyodide is not loaded. Please re-open the app.";
export const STOPPED_TEXT = "The run was stopped.";

function sizeText(bytes: number): string {
  const units = ["bytes", "KB", "MB", "GB"];
  let size = bytes;
  let unit = 0;
  for (; size >= 1000 && unit < units.length - 1; unit++) size /= 1000;
  return unit === 0 ? `${bytes} bytes` : `${size.toFixed(1)} ${units[unit]}`;
}

/**
 * Makes an attached file available in the runtime under its name. A UTF-8 file itself is
 * handed over and read lazily there, so its bytes are never copied into the runtime's memory;
 * a text file in another encoding goes as a UTF-8 copy, so Python reads it with its defaults.
 */
export async function writeIntoRuntime(runtime: PyodideRuntime, file: File): Promise<void> {
  try {
    // A workbook is binary: only text files are re-encoded.
    const copy = fileKind(file.name) === "workbook" ? undefined : await utf8Copy(file);
    await runtime.FS.writeFile(file.name, copy ?? file);
  } catch (error) {
    throw new Error(
      `${file.name} (${sizeText(file.size)}) could not be written into the Python environment: ${errorText(error)}`,
    );
  }
}

// Binding a global and running the script that reads it must not interleave with another
// pair, or one script would read the other's value.
let turn: Promise<unknown> = Promise.resolve();
function inTurn<T>(work: () => Promise<T>): Promise<T> {
  const result = turn.then(work);
  turn = result.catch(() => {});
  return result;
}

export function summarizeDataset(head: string, runtime: PyodideRuntime): Promise<string> {
  return inTurn(async () => {
    await runtime.setGlobal("csv_data", head);
    return (await runtime.runPythonAsync(summaryScript)) as string;
  });
}

/**
 * Runs an answer's code. A table result's data frame stays in the runtime under `resultKey`
 * (the message's position), replacing what an earlier run of that key kept.
 */
export async function runCode(runtime: PyodideRuntime | undefined, code: string, resultKey = ""): Promise<RunResult> {
  if (!runtime) return { type: "error", data: NOT_LOADED_TEXT };
  console.log("The wrapped code:", wrapperScript);
  try {
    const answer = await inTurn(async () => {
      await runtime.setGlobal(CODE_GLOBAL, code);
      await runtime.setGlobal(RESULT_KEY_GLOBAL, resultKey);
      return runtime.runPythonAsync(wrapperScript);
    });
    return runResultOf(answer);
  } catch (error) {
    if (error instanceof RuntimeStoppedError) return { type: "error", data: STOPPED_TEXT };
    return { type: "error", data: `Error: ${errorText(error)}` };
  }
}

/** The frame behind the table of the last run under `resultKey`, as CSV; null when there is none. */
export function frameCsv(runtime: PyodideRuntime, resultKey: string): Promise<string | null> {
  return inTurn(async () => {
    await runtime.setGlobal(RESULT_KEY_GLOBAL, resultKey);
    const csv = await runtime.runPythonAsync(frameCsvScript);
    return typeof csv === "string" ? csv : null;
  });
}
