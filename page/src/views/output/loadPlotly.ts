import type Plotly from "plotly.js-dist-min";

// The chart renderer is several megabytes, so it is fetched the first time a chart is shown
// rather than with the page. The bundle is a UMD script: its API is the default export.
export type PlotlyRenderer = typeof Plotly;

let loading: Promise<PlotlyRenderer> | undefined;

export function loadPlotly(): Promise<PlotlyRenderer> {
  loading ??= import("plotly.js-dist-min").then(
    (module) => module.default,
    (error: unknown) => {
      // Let the next chart try again instead of failing for the rest of the page's life.
      loading = undefined;
      throw error;
    },
  );
  return loading;
}
