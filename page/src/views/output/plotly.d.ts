// The few renderer calls the chart view makes; the distribution ships no type declarations.
declare module "plotly.js-dist-min" {
  interface PlotlyRenderer {
    react(
      element: HTMLElement,
      data: unknown[],
      layout: Record<string, unknown>,
      config?: Record<string, unknown>,
    ): Promise<unknown>;
    purge(element: HTMLElement): void;
    Plots: { resize(element: HTMLElement): Promise<unknown> | void };
    toImage(
      source: HTMLElement | { data: unknown[]; layout: Record<string, unknown> },
      options: { format: "png" | "svg"; width?: number | null; height?: number | null; imageDataOnly?: boolean },
    ): Promise<string>;
  }
  const Plotly: PlotlyRenderer;
  export default Plotly;
}
