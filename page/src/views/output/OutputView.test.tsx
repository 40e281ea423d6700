import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { OutputView, type Output } from "./OutputView";
import { renderInKit } from "../../testing/renderInKit";
import pandasFrame from "./fixtures/pandas-frame.html?raw";

vi.mock("plotly.js-dist-min", () => ({
  default: { react: vi.fn(async () => undefined), purge: vi.fn(), Plots: { resize: vi.fn() } },
}));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function show(output: Output) {
  return renderInKit(<OutputView output={output} />).container;
}

describe("OutputView", () => {
  it("draws pandas markup as the table pandas wrote", () => {
    const view = show(pandasFrame);
    expect(view.querySelector("table")?.outerHTML).toBe(pandasFrame);
  });

  it("draws a string result holding a table after sanitising it", () => {
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    const html = '<table onclick="x()"><tr><td>kept<script>bad()</script><img src=x onerror="y()"></td></tr></table>';
    const view = show({ type: "string", data: html });
    const table = view.querySelector("table");
    expect(table).toHaveTextContent("kept");
    expect(table).not.toHaveAttribute("onclick");
    expect(view.querySelector("script, img")).toBeNull();
  });

  it.each([
    ["a leading space", " <table><tr><td>x</td></tr></table>"],
    ["a leading line break", "\n<table><tr><td>x</td></tr></table>"],
    ["upper-case tags", "<TABLE><tr><td>x</td></tr></TABLE>"],
    ["a JSON number", "42"],
    ["a quoted text", '"hi"'],
    ["several printed lines", "first line\n  second   line\nthird"],
  ])("shows text with %s as one plain paragraph", (_case, text) => {
    const log = vi.spyOn(console, "log").mockImplementation(() => undefined);
    const view = show({ type: "string", data: text });
    const paragraphs = view.querySelectorAll("p");
    expect(paragraphs).toHaveLength(1);
    expect(paragraphs[0].textContent).toBe(text);
    expect(view.querySelector("table")).toBeNull();
    expect(log).toHaveBeenCalledWith(text);
  });

  it("shows an unknown record as its compact JSON text", () => {
    expect(show({ data: "b", type: "other" } as Output).querySelector("p")?.textContent).toBe(
      '{"data":"b","type":"other"}',
    );
  });

  it("shows an error's own lines first and its traceback folded under them", async () => {
    const trace =
      'Traceback (most recent call last):\n  File "<answer>", line 2, in <module>\n    df["col"]\nKeyError: \'col\'';
    show({ type: "error", data: trace, codeError: true });
    expect(screen.getByTestId("run-error-headline")).toHaveTextContent("KeyError: 'col'");
    expect(screen.getByTestId("run-error-traceback")).not.toBeVisible();
    await userEvent.click(screen.getByRole("button", { name: "Traceback" }));
    await waitFor(() => expect(screen.getByTestId("run-error-traceback")).toBeVisible());
    expect(screen.getByTestId("run-error-traceback").textContent).toBe(trace);
  });

  it("shows an error without frames as it is, with no traceback", () => {
    show({ type: "error", data: "Pyodide is not loaded. Please re-open the app." });
    expect(screen.getByTestId("run-error").textContent).toBe("Pyodide is not loaded. Please re-open the app.");
    expect(screen.queryByRole("button", { name: "Traceback" })).toBeNull();
  });

  it("shows what the code printed above its value, lines kept", () => {
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    const view = show({ type: "string", data: "<table><tr><td>1</td></tr></table>", printed: "a\n  b" });
    const printed = screen.getByTestId("run-printed");
    expect(printed.textContent).toBe("a\n  b");
    expect(printed.compareDocumentPosition(view.querySelector("table")!)).toBe(Node.DOCUMENT_POSITION_FOLLOWING);
  });

  it.each([
    [250_000, 12, "250,000 rows × 12 columns"],
    [1, 1, "1 row × 1 column"],
  ])("shows a table's real size under it: %i × %i", (rows, columns, text) => {
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    show({ type: "string", data: "<table><tr><td>1</td></tr></table>", rows, columns });
    expect(screen.getByTestId("table-size")).toHaveTextContent(text);
  });

  it("shows each image of an image result, and nothing that is not base64", () => {
    show({ type: "image", data: "iVBORw0KGgo=\nAAAA\njavascript:x()" });
    expect(screen.getAllByAltText("Generated Output").map((image) => image.getAttribute("src"))).toEqual([
      "data:image/png;base64,iVBORw0KGgo=",
      "data:image/png;base64,AAAA",
    ]);
    expect(screen.getAllByRole("button", { name: "Save as PNG" })).toHaveLength(2);
  });

  it("shows nothing without output", () => {
    expect(render(<OutputView output={undefined} />).container).toBeEmptyDOMElement();
  });

  it("logs a parsed figure and shows it as a chart", () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => undefined);
    show({ type: "plotly", data: '{"data":[{"type":"bar","y":[1,2]}]}' });
    expect(log).toHaveBeenCalledWith("The parsed config:", { data: [{ type: "bar", y: [1, 2] }] });
    expect(screen.getByRole("button", { name: "Edit chart" })).toBeInTheDocument();
  });
});
