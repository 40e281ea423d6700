// The output views' save actions: a table's frame as CSV and a chart as PNG or SVG, each
// through the host's save_file, with what the user is told when it fails.
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import Plotly from "plotly.js-dist-min";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import frameCsvScript from "../../runtime/frame_csv.py?raw";
import { fakeRuntime } from "../../testing/fakeRuntime";
import { forgetHost, recordHost, type HostCall } from "../../testing/recordHost";
import { renderInKit } from "../../testing/renderInKit";
import { notify } from "../notify";
import { ChartView } from "./ChartView";
import { FRAME_GONE_TEXT } from "./DownloadCsvButton";
import { OutputView } from "./OutputView";

vi.mock("plotly.js-dist-min", () => ({
  default: {
    react: vi.fn(async () => undefined),
    purge: vi.fn(),
    Plots: { resize: vi.fn() },
    toImage: vi.fn(async (_element: unknown, options: { format: string }) =>
      options.format === "png" ? "iVBORw0KGgo=" : "<svg/>",
    ),
  },
}));
vi.mock("../notify", () => ({ notify: vi.fn() }));
vi.setConfig({ testTimeout: 20_000 });

const TABLE = '<table border="1" class="dataframe"><tbody><tr><td>1</td></tr></tbody></table>';

const runtimeWithFrame = (csv: string | undefined) => fakeRuntime(async () => csv);

let host: HostCall[];
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  host = recordHost(async () => "/home/user/saved");
});
afterEach(() => {
  vi.mocked(notify).mockClear();
  vi.restoreAllMocks();
  forgetHost();
});

describe("Download CSV", () => {
  it("saves the CSV of the frame the runtime kept under the cell's key", async () => {
    const { runtime, globals } = runtimeWithFrame(",n\n0,1\n");
    renderInKit(<OutputView output={{ type: "string", data: TABLE }} resultKey="3" />, { runtime });
    await userEvent.click(screen.getByRole("button", { name: "Download CSV" }));
    await waitFor(() => expect(host).toHaveLength(1));
    expect(globals.get("result_key")).toBe("3");
    expect(runtime.runPythonAsync).toHaveBeenCalledWith(frameCsvScript);
    expect(host[0]).toEqual({ command: "save_file", args: { name: "table.csv", data: ",n\n0,1\n", encoding: "text" } });
    expect(notify).toHaveBeenCalledWith(
      expect.objectContaining({ status: "success", description: "/home/user/saved" }),
    );
  });

  it("tells the user when the frame is gone, without asking the host", async () => {
    const { runtime } = runtimeWithFrame(undefined);
    renderInKit(<OutputView output={{ type: "string", data: TABLE }} resultKey="1" />, { runtime });
    await userEvent.click(screen.getByRole("button", { name: "Download CSV" }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(notify).toHaveBeenCalledWith(
      expect.objectContaining({ status: "error", title: `Failed to save file: ${FRAME_GONE_TEXT}` }),
    );
    expect(host).toEqual([]);
  });

  it("is offered only for a table of a cell", () => {
    const { runtime } = runtimeWithFrame("");
    const view = renderInKit(<OutputView output={{ type: "string", data: "4 rows" }} resultKey="1" />, { runtime });
    expect(screen.queryByRole("button", { name: "Download CSV" })).toBeNull();
    view.rerender(<OutputView output={{ type: "string", data: TABLE }} />);
    expect(screen.queryByRole("button", { name: "Download CSV" })).toBeNull();
  });
});

describe("chart images", () => {
  it.each([
    ["Save as PNG", "png", { name: "chart.png", data: "iVBORw0KGgo=", encoding: "base64" }],
    ["Save as SVG", "svg", { name: "chart.svg", data: "<svg/>", encoding: "text" }],
  ])("%s exports the drawn chart at its size through the host", async (button, format, args) => {
    renderInKit(<ChartView figure={{ data: [{ y: [1] }] }} />);
    await waitFor(() => expect(Plotly.react).toHaveBeenCalled());
    await userEvent.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(host).toHaveLength(1));
    const element = vi.mocked(Plotly.react).mock.lastCall?.[0];
    expect(Plotly.toImage).toHaveBeenLastCalledWith(element, {
      format,
      width: null,
      height: null,
      imageDataOnly: true,
    });
    expect(host[0]).toEqual({ command: "save_file", args });
  });

  it("Save as PNG of a matplotlib image saves that figure's own PNG", async () => {
    renderInKit(<OutputView output={{ type: "image", data: "AAAA\niVBORw0KGgo=" }} />);
    await userEvent.click(screen.getAllByRole("button", { name: "Save as PNG" })[1]);
    await waitFor(() => expect(host).toHaveLength(1));
    expect(host[0]).toEqual({
      command: "save_file",
      args: { name: "chart.png", data: "iVBORw0KGgo=", encoding: "base64" },
    });
  });

  it.each([
    ["a cancelled dialog shows nothing", () => Promise.resolve(null), undefined],
    [
      "a failed write shows the host's text",
      () => Promise.reject("Failed to save file: cannot write /x: No space left on device"),
      { status: "error", duration: 5000, title: "Failed to save file: cannot write /x: No space left on device" },
    ],
  ])("%s", async (_case, answer, notice) => {
    const calls = recordHost(answer);
    renderInKit(<ChartView figure={{ data: [] }} />);
    await userEvent.click(screen.getByRole("button", { name: "Save as SVG" }));
    await waitFor(() => expect(calls).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (notice) await waitFor(() => expect(notify).toHaveBeenCalledWith(notice));
    else expect(notify).not.toHaveBeenCalled();
  });
});
