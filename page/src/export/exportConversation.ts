// Exporting the conversation as a notebook or a script through the host's save dialog.
import type { Host } from "../bridge/host";
import { currentCellCode } from "../state/editedCode";
import type { FileInfo, Message } from "../state/types";
import { figurePngAddress } from "../views/output/chartImage";
import { saveAndNotify } from "../views/saveAndNotify";
import { exportEntries, type ExportEntry } from "./entries";
import { buildNotebook } from "./notebook";
import { buildScript } from "./script";

export type ExportFormat = "ipynb" | "py";

const CHART_NOTE = "<p>This chart is interactive; open the notebook where Plotly figures are shown to see it.</p>";

/** For each chart, a picture of it for viewers that cannot draw Plotly figures. */
async function chartFallbacks(entries: readonly ExportEntry[]): Promise<Map<number, string>> {
  const fallbacks = new Map<number, string>();
  for (const [index, entry] of entries.entries()) {
    if (entry.kind !== "answer" || entry.output?.type !== "plotly") continue;
    try {
      fallbacks.set(index, `<img src="${await figurePngAddress(JSON.parse(entry.output.data))}" alt="Chart"/>`);
    } catch (error) {
      console.error("Failed to draw a chart for the export:", error);
      fallbacks.set(index, CHART_NOTE);
    }
  }
  return fallbacks;
}

export function exportConversation(
  host: Host,
  format: ExportFormat,
  messages: readonly Message[],
  files: readonly FileInfo[],
) {
  const entries = exportEntries(messages, currentCellCode);
  const fileNames = [...new Set(files.map((file) => file.name))];
  return saveAndNotify(host, `analysis.${format}`, async () => {
    if (format === "py") return { data: buildScript(entries, fileNames), encoding: "text" };
    const fallbacks = await chartFallbacks(entries);
    return { data: buildNotebook(entries, fileNames, (index) => fallbacks.get(index)), encoding: "text" };
  });
}
