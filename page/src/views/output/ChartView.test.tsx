import { act, cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import Plotly from "plotly.js-dist-min";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { forgetHost, recordHost } from "../../testing/recordHost";
import { projectRepositoryUrl } from "../../settings";
import { ChartView } from "./ChartView";
import type { PlotlyFigure } from "../../runtime/plotlyFigure";
import { renderInKit } from "../../testing/renderInKit";

vi.mock("plotly.js-dist-min", () => ({
  default: { react: vi.fn(async () => undefined), purge: vi.fn(), Plots: { resize: vi.fn() } },
}));

const react = vi.mocked(Plotly.react);
const resize = vi.mocked(Plotly.Plots.resize);

beforeEach(() => vi.clearAllMocks());
afterEach(() => {
  cleanup();
  forgetHost();
});

const lastLayout = () => react.mock.lastCall?.[2];

async function drawn(figure: PlotlyFigure) {
  const view = renderInKit(<ChartView figure={figure} />);
  await waitFor(() => expect(resize).toHaveBeenCalled());
  return view;
}

describe("ChartView drawing", () => {
  it.each<[string, PlotlyFigure, Record<string, unknown>]>([
    ["a taller figure", { layout: { height: 800, title: { text: "t" } } }, { height: 480, title: { text: "t" } }],
    ["a figure without layout", {}, { height: 480 }],
  ])("draws %s 480 pixels high", async (_case, figure, layout) => {
    await drawn(figure);
    expect(react).toHaveBeenCalledTimes(1);
    expect(react.mock.lastCall?.[1]).toEqual([]);
    expect(lastLayout()).toEqual(layout);
  });

  it("re-fits after the first draw and on window resize, and is released on unmount", async () => {
    const view = await drawn({ data: [{ y: [1] }] });
    expect(resize).toHaveBeenCalledTimes(1);
    const element = react.mock.lastCall?.[0];

    window.dispatchEvent(new Event("resize"));
    expect(resize).toHaveBeenCalledTimes(2);

    view.unmount();
    expect(Plotly.purge).toHaveBeenCalledWith(element);
    window.dispatchEvent(new Event("resize"));
    expect(resize).toHaveBeenCalledTimes(2);
  });

  it("redraws from a new figure", async () => {
    const view = await drawn({ data: [{ y: [1] }] });
    view.rerender(<ChartView figure={{ data: [{ y: [2] }], layout: { height: 100 } }} />);
    await waitFor(() => expect(react).toHaveBeenCalledTimes(2));
    expect(react.mock.lastCall?.[1]).toEqual([{ y: [2] }]);
    expect(lastLayout()).toEqual({ height: 480 });
  });

  it("is released when its entry goes far and drawn again with its zoom; a new run's figure starts afresh", async () => {
    const figure = { data: [{ y: [1] }] };
    const view = renderInKit(<ChartView figure={figure} />);
    await waitFor(() => expect(resize).toHaveBeenCalledTimes(1));
    const [element, , drawnLayout] = react.mock.lastCall!;
    drawnLayout.xaxis = { range: [1, 2] };

    view.unmount();
    expect(Plotly.purge).toHaveBeenCalledWith(element);

    const again = renderInKit(<ChartView figure={figure} />);
    await waitFor(() => expect(resize).toHaveBeenCalledTimes(2));
    expect(lastLayout()).toBe(drawnLayout);

    again.rerender(<ChartView figure={{ data: [{ y: [1] }] }} />);
    await waitFor(() => expect(react).toHaveBeenCalledTimes(3));
    expect(lastLayout()).toEqual({ height: 480 });
  });
});

// The dialog's open and close animations make these slow on a busy machine.
describe("ChartView edit dialog", { timeout: 20_000 }, () => {
  // The renderer records zoom in the layout object it was given; the dialog must keep it.
  async function zoomedChartWithOpenDialog() {
    await drawn({ data: [{ y: [1, 2, 3] }], layout: { title: { text: "t" } } });
    const drawnLayout = lastLayout()!;
    drawnLayout.xaxis = { range: [1, 2], autorange: false };
    await userEvent.click(screen.getByRole("button", { name: "Edit chart" }));
    await screen.findByText("Editing functionality is coming very soon!");
    return drawnLayout;
  }

  const dismissals: [string, () => Promise<unknown>][] = [
    ["Cancel", () => userEvent.click(screen.getByRole("button", { name: "Cancel" }))],
    ["the close button", () => userEvent.click(screen.getByRole("button", { name: "Close" }))],
    ["Escape", () => userEvent.keyboard("{Escape}")],
    ["an overlay click", () => userEvent.click(document.querySelector(".chakra-modal__content-container")!)],
  ];

  it.each(dismissals)("%s restores the copies taken on opening, zoom included", async (_case, dismiss) => {
    const drawnLayout = await zoomedChartWithOpenDialog();
    await dismiss();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(react).toHaveBeenCalledTimes(2));
    expect(lastLayout()).not.toBe(drawnLayout);
    expect(lastLayout()).toEqual({ title: { text: "t" }, height: 480, xaxis: { range: [1, 2], autorange: false } });
    expect(react.mock.lastCall?.[1]).toEqual([{ y: [1, 2, 3] }]);
  });

  it("Save logs the chart and closes without redrawing", async () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => undefined);
    await zoomedChartWithOpenDialog();
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(log).toHaveBeenCalledWith("Saving!", [{ y: [1, 2, 3] }], lastLayout(), undefined, undefined);
    expect(react).toHaveBeenCalledTimes(1);
    log.mockRestore();
  });

  it("opens the project page through the host and stays open, even when that fails", async () => {
    const calls = recordHost(() => Promise.reject("no browser"));
    await zoomedChartWithOpenDialog();
    await act(() => userEvent.click(screen.getByText("Follow updates on GitHub")));
    expect(calls).toEqual([{ command: "open_url", args: { url: projectRepositoryUrl } }]);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });
});
