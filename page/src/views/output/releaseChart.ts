import type { PlotlyRenderer } from "./loadPlotly";
import type { DrawSchedule } from "./usePlotlyChart";

// A drawn chart's tool bar has a style sheet of its own in the page's head, which the renderer
// removes as the chart is released, and a style sheet's removal restyles the whole page: when a
// jump sends several charts far, scrolling would pay for one such restyle per chart. So the
// sheet of a released chart is kept under no name (its rules match only the bar that went with
// it) and the released charts' sheets are removed together, when `schedule` allows.
const spent = new Set<Element>();
let callOffSweep = () => {};

function sweep() {
  for (const sheet of spent) sheet.remove();
  spent.clear();
}

/** Releases the chart drawn into `element`; the renderer names a bar's sheet after the bar. */
export function releaseChart(renderer: PlotlyRenderer, element: HTMLElement, schedule: DrawSchedule) {
  const bar = element.querySelector(".modebar[id]");
  const sheet = bar && document.getElementById(`plotly.js-style-${bar.id}`);
  if (sheet) {
    sheet.removeAttribute("id");
    spent.add(sheet);
  }
  renderer.purge(element);
  if (spent.size === 0) return;
  // One sweep waits, under the newest schedule: a view that went away takes its queue with it.
  callOffSweep();
  callOffSweep = schedule(element, sweep);
}
