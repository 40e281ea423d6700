import { describe, expect, it } from "vitest";
import { figureWithoutAddresses } from "./figureWithoutAddresses";
import type { PlotlyFigure } from "../../runtime/plotlyFigure";

const LEAK = "http://127.0.0.1:9/leak?d=secret";
const PIXEL = "data:image/png;base64,iVBORw0KGgo=";

describe("figureWithoutAddresses", () => {
  it.each<[string, PlotlyFigure, PlotlyFigure]>([
    [
      "a remote layout image, keeping a data: one",
      { layout: { images: [{ source: LEAK, x: 0 }, { source: PIXEL }, { source: " //host/x" }] } },
      { layout: { images: [{ x: 0 }, { source: PIXEL }, {}] } },
    ],
    [
      "addresses in a template, an image trace and a choropleth's geojson",
      {
        data: [
          { type: "image", source: "https://host/i.png" },
          { type: "choropleth", geojson: LEAK, locations: ["a"] },
        ],
        layout: { template: { layout: { images: [{ source: "HTTP://host/" }] } } },
      },
      {
        data: [{ type: "image" }, { type: "choropleth", locations: ["a"] }],
        layout: { template: { layout: { images: [{}] } } },
      },
    ],
    [
      "a map's remote style, layer tiles and style sources",
      {
        layout: {
          map: { style: LEAK, layers: [{ sourcetype: "raster", source: [LEAK, "blob:x"] }] },
          mapbox2: {
            style: { version: 8, sources: { t: { type: "raster", tiles: [LEAK], url: LEAK } }, glyphs: LEAK },
          },
        },
      },
      {
        layout: {
          map: { style: "white-bg", layers: [{ sourcetype: "raster", source: ["blob:x"] }] },
          mapbox2: { style: { version: 8, sources: { t: { type: "raster", tiles: [] } } } },
        },
      },
    ],
    [
      "a map trace whose subplot has no layout, and a named style that loads tiles",
      {
        data: [
          { type: "scattermap", lat: [1] },
          { type: "densitymapbox", subplot: "mapbox3" },
        ],
        layout: { mapbox3: { style: "open-street-map", zoom: 2 } },
      },
      {
        data: [
          { type: "scattermap", lat: [1] },
          { type: "densitymapbox", subplot: "mapbox3" },
        ],
        layout: { map: { style: "white-bg" }, mapbox3: { style: "white-bg", zoom: 2 } },
      },
    ],
    [
      "a remote topojson in the config",
      { config: { topojsonURL: LEAK, displaylogo: false } },
      { config: { displaylogo: false }, layout: {} },
    ],
    [
      "values that merely look like addresses in the data and text",
      { data: [{ x: [LEAK, "https://b"], text: LEAK, customdata: [[LEAK]] }], layout: { title: { text: LEAK } } },
      { data: [{ x: [LEAK, "https://b"], text: LEAK, customdata: [[LEAK]] }], layout: { title: { text: LEAK } } },
    ],
  ])("drops %s", (_case, figure, expected) => {
    expect(figureWithoutAddresses(figure)).toEqual(expected);
  });

  it("keeps a __proto__ key an own key of the copy", () => {
    const figure = JSON.parse(`{"layout": {"__proto__": {"polluted": true}}}`) as PlotlyFigure;
    const layout = figureWithoutAddresses(figure).layout as Record<string, unknown>;
    expect(Object.getPrototypeOf(layout)).toBe(Object.prototype);
    expect(Object.hasOwn(layout, "__proto__")).toBe(true);
  });
});
