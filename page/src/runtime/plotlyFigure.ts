// A Plotly figure as the Python plotly package writes it; any part may be missing.
export interface PlotlyFigure {
  data?: unknown[];
  layout?: Record<string, unknown>;
  config?: Record<string, unknown>;
  frames?: unknown[];
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** Whether `json` is the JSON text of a figure the chart view can take. */
export function isFigureJson(json: string): boolean {
  let figure: unknown;
  try {
    figure = JSON.parse(json);
  } catch {
    return false;
  }
  if (!isObject(figure)) return false;
  const { data, layout, config, frames } = figure;
  return (
    (data === undefined || Array.isArray(data)) &&
    (layout === undefined || isObject(layout)) &&
    (config === undefined || isObject(config)) &&
    (frames === undefined || Array.isArray(frames))
  );
}
