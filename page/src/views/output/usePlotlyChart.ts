import { useEffect, useRef } from "react";
import { loadPlotly, type PlotlyRenderer } from "./loadPlotly";
import { releaseChart } from "./releaseChart";

/** Runs the draw of an element now or later; returns how to call it off. */
export type DrawSchedule = (element: Element, draw: () => void) => () => void;

const drawNow: DrawSchedule = (_element, draw) => {
  draw();
  return () => {};
};

/**
 * Draws traces and a layout into the returned element, redrawing when either changes, keeping
 * the chart fitted to the element as the window resizes and releasing it on unmount. The layout
 * keeps the zoom and pan, so a redraw restores them. `schedule` decides when a draw takes place.
 */
export function usePlotlyChart(
  data: unknown[] | undefined,
  layout: Record<string, unknown>,
  schedule: DrawSchedule = drawNow,
) {
  const elementRef = useRef<HTMLDivElement>(null);
  const rendererRef = useRef<PlotlyRenderer>();
  const scheduleRef = useRef(schedule);
  scheduleRef.current = schedule;

  useEffect(() => {
    let current = true;
    let callOff = () => {};
    const failed = (error: unknown) => console.error("Failed to draw the chart:", error);
    loadPlotly()
      .then((renderer) => {
        const element = elementRef.current;
        if (!current || !element) return;
        callOff = scheduleRef.current(element, () => {
          if (!current) return;
          const firstDraw = !rendererRef.current;
          rendererRef.current = renderer;
          void (async () => {
            // Without the renderer's logo: a link to its maker's site with no text to read out.
            await renderer.react(element, data ?? [], layout, { displaylogo: false });
            // The element may only reach its final width once the page settles around the new chart.
            if (firstDraw) await renderer.Plots.resize(element);
          })().catch(failed);
        });
      })
      .catch(failed);
    return () => {
      current = false;
      callOff();
    };
  }, [data, layout]);

  useEffect(() => {
    const element = elementRef.current;
    const refit = () => {
      if (element && rendererRef.current) void rendererRef.current.Plots.resize(element);
    };
    window.addEventListener("resize", refit);
    return () => {
      window.removeEventListener("resize", refit);
      if (element && rendererRef.current) releaseChart(rendererRef.current, element, scheduleRef.current);
    };
  }, []);

  return elementRef;
}
