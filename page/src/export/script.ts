// A conversation as a Python script: the first cell's set-up, then every answer's code in
// order under its question as comments. "# %%" marks the cells for editors that run them.
import { errorSummary } from "../runtime/pythonError";
import type { ExportEntry } from "./entries";
import { inertText } from "./inertText";
import { setupCode } from "./setupCode";

const comment = (text: string) =>
  inertText(text)
    .split("\n")
    .map((line) => `# ${line}`.trimEnd())
    .join("\n");

export function buildScript(entries: readonly ExportEntry[], fileNames: readonly string[]): string {
  const blocks: string[][] = [[setupCode(fileNames)]];
  let open = false; // whether the last block is a question still waiting for its answer
  for (const entry of entries) {
    if (entry.kind === "question") {
      blocks.push(["# %%", comment(entry.text)]);
      open = true;
      continue;
    }
    if (!open) blocks.push(["# %%"]);
    const block = blocks[blocks.length - 1];
    if (entry.output?.type === "error")
      block.push(comment(`This answer failed when it ran: ${errorSummary(entry.output.data)}`));
    block.push(entry.code);
    open = false;
  }
  return `${blocks.map((block) => block.join("\n")).join("\n\n\n")}\n`;
}
