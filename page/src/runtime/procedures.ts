// The page's work in the runtime: the head of a file, its dataset summary, and running an
// answer's code into a RunResult.
import { errorText } from "../utils/errorText";
import type { RunResult } from "../state/types";
import { isFigureJson } from "../views/output/plotlyFigure";
import summaryScript from "./summary.py?raw";
import wrapperScript from "./wrapper.py?raw";
import type { PyodideRuntime } from "./types";

// The code reaches the wrapper's exec through this global, never through its source text.
export const CODE_GLOBAL = "user_code";
export const NOT_LOADED_TEXT = "Pyodide is not loaded. Please re-open the app.";
export const BAD_FIGURE_TEXT = "Error: The figure is not a Plotly figure's JSON object.";

function readText(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = reject;
    reader.readAsText(file);
  });
}

export async function readFirstLines(file: Blob, count = 100): Promise<string> {
  const lines = (await readText(file)).split("\n").slice(0, count);
  console.log(lines);
  return lines.join("\n");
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
    })) as [string | [string, string] | undefined, string | undefined];
    // The wrapper marks an exception of the code as ["error", its traceback's last lines].
    if (Array.isArray(output)) return { type: "error", data: String(output[1]) };
    // Code can hand over any text as the figure; one the chart view cannot draw fails this cell.
    if (typeof figJson === "string" && figJson !== "")
      return isFigureJson(figJson) ? { type: "plotly", data: figJson } : { type: "error", data: BAD_FIGURE_TEXT };
    return { type: "string", data: output ?? "" };
  } catch (error) {
    return { type: "error", data: `Error: ${errorText(error)}` };
  }
}
