// A figure comes from model-written code, and every address in it is a load the chart library
// would make from the page: a layout image, a map's style or tiles, a geojson or topojson file.
// Any of them can carry data out, so only addresses that load nothing from outside are kept.
import type { PlotlyFigure } from "../../runtime/plotlyFigure";

// The keys under which the library or its map engines take an address, wherever they appear
// (layout, traces, templates, map styles and their sources, config).
const ADDRESS_KEYS = new Set(["source", "geojson", "topojsonURL", "tiles", "url", "sprite", "glyphs", "data"]);

// A named map style fetches its tiles and glyphs from the style's provider; this one is drawn
// from nothing.
const OFFLINE_MAP_STYLE = "white-bg";
const MAP_SUBPLOT = /^map(box)?\d*$/;
const MAP_TRACE = /^(scatter|choropleth|density)map(box)?$/;

const isLocal = (address: string) => /^\s*(data|blob):/i.test(address);
const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function clean(value: unknown, key: string): unknown {
  if (Array.isArray(value)) {
    const kept = ADDRESS_KEYS.has(key) ? value.filter((item) => typeof item !== "string" || isLocal(item)) : value;
    return kept.map((item) => clean(item, key));
  }
  if (!isRecord(value)) return value;
  // fromEntries defines own properties, so a "__proto__" key stays a plain key.
  const entries = Object.entries(value)
    .filter(([name, inner]) => !(typeof inner === "string" && ADDRESS_KEYS.has(name) && !isLocal(inner)))
    .map(([name, inner]) => [name, clean(inner, name)]);
  const result: Record<string, unknown> = Object.fromEntries(entries);
  if (MAP_SUBPLOT.test(key) && !isRecord(result.style)) result.style = OFFLINE_MAP_STYLE;
  return result;
}

// Map subplots that traces draw on: one the layout leaves out gets the library's default style.
function mapSubplots(data: unknown[] | undefined): string[] {
  return (data ?? []).filter(isRecord).flatMap(({ type, subplot }) => {
    if (typeof type !== "string" || !MAP_TRACE.test(type)) return [];
    const id = typeof subplot === "string" ? subplot : type.endsWith("mapbox") ? "mapbox" : "map";
    return MAP_SUBPLOT.test(id) ? [id] : [];
  });
}

/** A copy of `figure` without any address the chart library would load from outside the page. */
export function figureWithoutAddresses(figure: PlotlyFigure): PlotlyFigure {
  const cleaned = clean(figure, "") as PlotlyFigure;
  const layout = { ...cleaned.layout };
  for (const id of mapSubplots(cleaned.data)) layout[id] = clean(isRecord(layout[id]) ? layout[id] : {}, id);
  return { ...cleaned, layout };
}
