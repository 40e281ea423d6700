// A conversation as a Jupyter notebook (nbformat 4.5): each question a markdown cell, each
// answer a code cell with the output it shows, after a first cell that reads the files.
import type { RunResult } from "../state/types";
import { sanitizeTable } from "../views/output/sanitizeTable";
import { errorParts } from "../runtime/pythonError";
import type { ExportEntry } from "./entries";
import { inertText } from "./inertText";
import { pngImages } from "../runtime/runResult";
import { setupCode } from "./setupCode";

type MimeBundle = Record<string, unknown>;
type NotebookOutput =
  | { output_type: "stream"; name: "stdout"; text: string[] }
  | { output_type: "execute_result"; execution_count: number; data: MimeBundle; metadata: object }
  | { output_type: "display_data"; data: MimeBundle; metadata: object }
  | { output_type: "error"; ename: string; evalue: string; traceback: string[] };
type NotebookCell =
  | { cell_type: "markdown"; id: string; metadata: object; source: string[] }
  | {
      cell_type: "code";
      id: string;
      metadata: object;
      source: string[];
      execution_count: number;
      outputs: NotebookOutput[];
    };

export const PLOTLY_MIME = "application/vnd.plotly.v1+json";

/** Jupyter's multi-line text form: one string per line, each but the last ending in a line feed. */
function lines(text: string): string[] {
  const parts = text.split("\n");
  if (parts[parts.length - 1] === "") parts.pop();
  return parts.map((line, i) => (i < parts.length - 1 || text.endsWith("\n") ? `${line}\n` : line));
}

const stream = (text: string): NotebookOutput => ({ output_type: "stream", name: "stdout", text: lines(`${text}\n`) });

function valueOutputs(output: RunResult, count: number, chartHtml: string | undefined): NotebookOutput[] {
  switch (output.type) {
    case "string":
      if (output.data.startsWith("<table")) {
        // Table markup came from code a model wrote: only table markup goes into the file.
        const data = { "text/html": lines(sanitizeTable(output.data)) };
        return [{ output_type: "execute_result", execution_count: count, data, metadata: {} }];
      }
      return output.data === "" ? [] : [stream(output.data)];
    case "plotly": {
      const data: MimeBundle = { [PLOTLY_MIME]: JSON.parse(output.data) };
      if (chartHtml !== undefined) data["text/html"] = [chartHtml];
      return [{ output_type: "display_data", data, metadata: {} }];
    }
    case "image":
      return pngImages(output).map((png) => ({
        output_type: "display_data",
        data: { "image/png": png },
        metadata: {},
      }));
    case "error": {
      const error = errorParts(inertText(output.data));
      return [{ output_type: "error", ename: error.name, evalue: error.value, traceback: error.lines }];
    }
  }
}

/** What a run printed, then the value it showed. */
function outputsOf(output: RunResult | undefined, count: number, chartHtml: string | undefined): NotebookOutput[] {
  if (!output) return [];
  return [...(output.printed ? [stream(output.printed)] : []), ...valueOutputs(output, count, chartHtml)];
}

/**
 * The notebook's JSON text. `chartHtml` gives, by entry position, the HTML that viewers
 * without Plotly show in a chart's place.
 */
export function buildNotebook(
  entries: readonly ExportEntry[],
  fileNames: readonly string[],
  chartHtml: (entryIndex: number) => string | undefined,
): string {
  const cells: NotebookCell[] = [];
  let count = 0;
  const addCode = (source: string, outputs: (count: number) => NotebookOutput[]) => {
    count += 1;
    const id = `cell-${cells.length + 1}`;
    cells.push({
      cell_type: "code",
      id,
      metadata: {},
      source: lines(source),
      execution_count: count,
      outputs: outputs(count),
    });
  };
  addCode(setupCode(fileNames), () => []);
  entries.forEach((entry, index) => {
    if (entry.kind === "question") {
      cells.push({
        cell_type: "markdown",
        id: `cell-${cells.length + 1}`,
        metadata: {},
        source: lines(inertText(entry.text)),
      });
    } else {
      addCode(entry.code, (n) => outputsOf(entry.output, n, chartHtml(index)));
    }
  });
  const notebook = {
    cells,
    metadata: {
      kernelspec: { display_name: "Python 3", language: "python", name: "python3" },
      language_info: { name: "python" },
    },
    nbformat: 4,
    nbformat_minor: 5,
  };
  return `${JSON.stringify(notebook, null, 1)}\n`;
}
