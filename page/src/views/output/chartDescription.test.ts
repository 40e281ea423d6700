import { describe, expect, it } from "vitest";
import { chartDescription } from "./chartDescription";

describe("a chart's text alternative", () => {
  it.each([
    [
      "the title and axis titles, in either form",
      { title: { text: "Sales by region" }, xaxis: { title: { text: "Region" } }, yaxis: { title: "Sales" } },
      "Chart: Sales by region. X axis: Region. Y axis: Sales.",
    ],
    [
      "further axes by number, in order",
      {
        yaxis2: { title: { text: "Share" } },
        xaxis: { title: { text: "Month" } },
        yaxis: { title: { text: "Total" } },
      },
      "Chart. X axis: Month. Y axis: Total. Y axis 2: Share.",
    ],
    ["nothing named", { xaxis: {}, yaxis: { title: { text: 3 } }, title: null }, "Chart."],
    [
      "markup reduced to its text",
      { title: { text: "<b>Sales</b><br>by <i>region</i>" }, xaxis: null },
      "Chart: Sales by region.",
    ],
  ])("names %s", (_, layout, text) => {
    expect(chartDescription(layout as Record<string, unknown>)).toBe(text);
  });

  it("cuts a very long title", () => {
    const said = chartDescription({ title: "x".repeat(1000) });
    expect(said.length).toBeLessThan(220);
    expect(said.endsWith("….")).toBe(true);
  });
});
