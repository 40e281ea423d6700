import { cleanup, render, screen } from "@testing-library/react";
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

  it("shows an error as preformatted text, lines and indentation kept", () => {
    const trace = "Traceback (most recent call last):\n  File \"<string>\", line 2, in <module>\nKeyError: 'col'";
    const view = show({ type: "error", data: trace });
    expect(screen.getByTestId("run-error").tagName).toBe("PRE");
    expect(screen.getByTestId("run-error").textContent).toBe(trace);
    expect(view.querySelector("p")).toBeNull();
  });

  it("shows an image record as an image", () => {
    show({ type: "image", data: "data:image/png;base64,AAAA" });
    expect(screen.getByAltText("Generated Output")).toHaveAttribute("src", "data:image/png;base64,AAAA");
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
