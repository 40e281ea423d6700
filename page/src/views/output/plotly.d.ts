// The few renderer calls the chart view makes; the distribution ships no type declarations.
declare module "plotly.js-dist-min" {
  interface PlotlyRenderer {
    react(element: HTMLElement, data: unknown[], layout: Record<string, unknown>): Promise<unknown>;
    purge(element: HTMLElement): void;
    Plots: { resize(element: HTMLElement): Promise<unknown> | void };
  }
  const Plotly: PlotlyRenderer;
  export default Plotly;
}
