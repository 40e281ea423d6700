import type { Message } from "../../state/types";
import { CHART_HEIGHT } from "../output/chartHeight";

// Rough heights of an entry that has not been drawn yet (a reopened conversation's entries far
// from the end). Once drawn, an entry's own height is kept; these only shape the scroll bar
// until then, and the view stays in place when the real height differs.
const LINE = 20;
const QUESTION_LINE = 24;
const QUESTION_CHROME = 40;
const CELL_CHROME = 120;
const PREVIEW = 340;
const TABLE = 360;
const IMAGE = 400;
const ERROR = 140;

// Counts no further than `most`: an output can be megabytes of text.
function lines(text: string, most = Infinity): number {
  let count = 1;
  for (let at = text.indexOf("\n"); at !== -1 && count < most; at = text.indexOf("\n", at + 1)) count++;
  return count;
}

export function estimatedHeight(message: Message): number {
  if (message.role === "user")
    return QUESTION_CHROME + QUESTION_LINE * lines(message.content) + PREVIEW * (message.tableData?.length ? 1 : 0);
  return CELL_CHROME + LINE * lines(message.content) + outputHeight(message.output);
}

function outputHeight(output: Message["output"]): number {
  if (!output) return LINE;
  const printed = output.printed ? LINE * lines(output.printed) : 0;
  switch (output.type) {
    case "plotly":
      return printed + CHART_HEIGHT + 40;
    case "image":
      return printed + IMAGE;
    case "error":
      return printed + ERROR;
    case "string":
      return printed + (output.rows !== undefined ? TABLE : LINE * lines(output.data, 20));
  }
}
