// Chart images through the chart library's own export, so a saved image is what it draws.
import type { FileContents } from "../saveAndNotify";
import { loadPlotly } from "./loadPlotly";
import type { PlotlyFigure } from "../../runtime/plotlyFigure";
import { CHART_HEIGHT } from "./chartHeight";
import { figureWithoutAddresses } from "./figureWithoutAddresses";

export type ImageFormat = "png" | "svg";

/** The drawn chart in `element` as an image of its drawn size: PNG as base64, SVG as text. */
export async function chartImage(element: HTMLElement, format: ImageFormat): Promise<FileContents> {
  const renderer = await loadPlotly();
  // Null, not absent: the library then takes the size the chart is drawn at.
  const data = await renderer.toImage(element, { format, width: null, height: null, imageDataOnly: true });
  return { data, encoding: format === "png" ? "base64" : "text" };
}

/** A figure that is not on screen as a PNG data address, at the height charts are drawn. */
export async function figurePngAddress(answered: PlotlyFigure): Promise<string> {
  const renderer = await loadPlotly();
  const figure = figureWithoutAddresses(answered);
  const layout = { ...figure.layout, height: CHART_HEIGHT };
  return renderer.toImage({ data: figure.data ?? [], layout }, { format: "png" });
}
