/** Charts are always drawn this many pixels high, whatever the figure asks for. */
export const CHART_HEIGHT = 480;
