// A Plotly figure as the Python plotly package writes it; any part may be missing.
export interface PlotlyFigure {
  data?: unknown[];
  layout?: Record<string, unknown>;
  config?: Record<string, unknown>;
  frames?: unknown[];
}

/** Charts are always drawn this many pixels high, whatever the figure asks for. */
export const CHART_HEIGHT = 480;
