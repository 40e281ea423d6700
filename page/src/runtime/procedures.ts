// The page's work in the runtime: the head of a file, its dataset summary, and running an
// answer's code into a RunResult.
import { errorText } from "../utils/errorText";
import type { RunResult } from "../state/types";
import { RuntimeStoppedError } from "./protocol";
import summaryScript from "./summary.py?raw";
import wrapperScript from "./wrapper.py?raw";
import type { PyodideRuntime } from "./types";

// The code reaches the wrapper's exec through this global, never through its source text.
export const CODE_GLOBAL = "user_code";
export const NOT_LOADED_TEXT = "Pyodide is not loaded. Please re-open the app.";
export const STOPPED_TEXT = "The run was stopped.";
export const HEAD_CHUNK_BYTES = 64 * 1024;

/** The text up to the `count`-th line feed, or all of it when it holds fewer. */
function firstLines(text: string, count: number): string | undefined {
  let end = -1;
  for (let found = 0; found < count; found++) {
    end = text.indexOf("\n", end + 1);
    if (end < 0) return undefined;
  }
  return text.slice(0, end);
}

/**
 * The file's first `count` lines, read in bounded chunks until they are complete, so a large
 * file costs only its head. Carriage returns stay at the ends of lines.
 */
export async function readFirstLines(file: Blob, count = 100): Promise<string> {
  const decoder = new TextDecoder();
  let text = "";
  let head: string | undefined;
  for (let start = 0; head === undefined && start < file.size; start += HEAD_CHUNK_BYTES) {
    const chunk = await file.slice(start, start + HEAD_CHUNK_BYTES).arrayBuffer();
    // Streaming keeps a character split between two chunks whole.
    text += decoder.decode(chunk, { stream: true });
    head = firstLines(text, count);
  }
  if (head === undefined) head = text + decoder.decode();
  const lines = head.split("\n");
  console.log(lines);
  return head;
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

export async function runCode(runtime: PyodideRuntime | undefined, code: string): Promise<RunResult> {
  if (!runtime) return { type: "error", data: NOT_LOADED_TEXT };
  console.log("The wrapped code:", wrapperScript);
  try {
    const [output, figJson] = (await inTurn(async () => {
      await runtime.setGlobal(CODE_GLOBAL, code);
      return runtime.runPythonAsync(wrapperScript);
    })) as [string | undefined, string | undefined];
    if (typeof figJson === "string" && figJson !== "") return { type: "plotly", data: figJson };
    return { type: "string", data: output ?? "" };
  } catch (error) {
    if (error instanceof RuntimeStoppedError) return { type: "error", data: STOPPED_TEXT };
    return { type: "error", data: `Error: ${errorText(error)}` };
  }
}
