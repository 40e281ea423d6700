// The wrapper's answer turned into a RunResult. The answer's code can make the wrapper hand
// back anything, so every field is checked before the page keeps it.
import type { RunResult } from "../state/types";
import { isFigureJson } from "./plotlyFigure";

export const BAD_FIGURE_TEXT = "Error: The figure is not a Plotly figure's JSON object.";
export const BAD_RESULT_TEXT = "Error: The run's result is not one the page can show.";

const BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;

/** An image result's PNGs as base64 texts, leaving out anything that is not base64. */
export function pngImages(result: RunResult): string[] {
  return result.type === "image" && typeof result.data === "string"
    ? result.data.split("\n").filter((image) => BASE64.test(image))
    : [];
}

const isCount = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

function withPrinted(result: RunResult, printed: unknown): RunResult {
  return typeof printed === "string" && printed !== "" ? { ...result, printed } : result;
}

function shownValue(answer: Record<string, unknown>): RunResult | undefined {
  const { type, data, rows, columns } = answer;
  if (type === "image") {
    const images = Array.isArray(answer.images) ? answer.images.filter((image) => typeof image === "string") : [];
    const result: RunResult = { type: "image", data: images.join("\n") };
    return pngImages(result).length === images.length && images.length > 0 ? result : undefined;
  }
  if (typeof data !== "string") return undefined;
  switch (type) {
    case "error":
      return { type: "error", data, codeError: answer.raised === true };
    case "plotly":
      // A figure the chart view could not draw fails the cell.
      return isFigureJson(data) ? { type: "plotly", data } : { type: "error", data: BAD_FIGURE_TEXT };
    case "string":
      return isCount(rows) && isCount(columns) ? { type: "string", data, rows, columns } : { type: "string", data };
  }
  return undefined;
}

/** The RunResult the wrapper's answer stands for. */
export function runResultOf(answer: unknown): RunResult {
  if (typeof answer !== "object" || answer === null || Array.isArray(answer))
    return { type: "error", data: BAD_RESULT_TEXT };
  const fields = answer as Record<string, unknown>;
  const result = shownValue(fields);
  return result ? withPrinted(result, fields.printed) : { type: "error", data: BAD_RESULT_TEXT };
}
