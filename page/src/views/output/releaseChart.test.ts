import { afterEach, describe, expect, it } from "vitest";
import type { PlotlyRenderer } from "./loadPlotly";
import { releaseChart } from "./releaseChart";

// As the renderer does: a bar named after the chart, its sheet named after the bar, and both
// removed by name on release.
function drawnChart(uid: string) {
  const element = document.createElement("div");
  element.innerHTML = `<div class="modebar" id="modebar-${uid}"></div>`;
  document.body.append(element);
  const sheet = document.createElement("style");
  sheet.id = `plotly.js-style-modebar-${uid}`;
  document.head.append(sheet);
  return { element, sheet };
}
const renderer = {
  purge(element: Element) {
    const bar = element.querySelector(".modebar");
    document.getElementById(`plotly.js-style-${bar?.id}`)?.remove();
    bar?.remove();
  },
} as unknown as PlotlyRenderer;

function laterSchedule() {
  const jobs: { draw: () => void; calledOff: boolean }[] = [];
  const schedule = (_element: Element, draw: () => void) => {
    const job = { draw, calledOff: false };
    jobs.push(job);
    return () => (job.calledOff = true);
  };
  return { schedule, waiting: () => jobs.filter((job) => !job.calledOff) };
}

afterEach(() => {
  document.head.innerHTML = "";
  document.body.innerHTML = "";
});

describe("releasing a chart", () => {
  it("keeps the sheets of released charts until the one waiting removal, which takes them all", () => {
    const { schedule, waiting } = laterSchedule();
    const first = drawnChart("a");
    const second = drawnChart("b");

    releaseChart(renderer, first.element, schedule);
    releaseChart(renderer, second.element, schedule);
    expect(first.element.querySelector(".modebar")).toBeNull();
    expect(first.sheet.isConnected && second.sheet.isConnected).toBe(true);
    // Nameless, so a chart drawn later under the same name gets a sheet of its own.
    expect(first.sheet.id + second.sheet.id).toBe("");

    expect(waiting()).toHaveLength(1);
    waiting()[0].draw();
    expect(first.sheet.isConnected || second.sheet.isConnected).toBe(false);
  });

  it("removes the sheet at once where drawing is not held back, and schedules nothing without one", () => {
    const { element, sheet } = drawnChart("c");
    releaseChart(renderer, element, (_element, draw) => {
      draw();
      return () => {};
    });
    expect(sheet.isConnected).toBe(false);

    const { schedule, waiting } = laterSchedule();
    const bare = document.createElement("div");
    releaseChart(renderer, bare, schedule);
    expect(waiting()).toHaveLength(0);
  });
});
