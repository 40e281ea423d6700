// A figure is hostile input: its layout images, map styles and tiles and geojson files are
// addresses the chart library would load from the page. Answers (on the native stand-in) draw
// charts carrying each of them toward a sink on 127.0.0.1, which must receive nothing while
// the charts are drawn and saved as PNG and SVG; the bar chart and the map still draw.

import assert from "node:assert/strict";
import { mkdir, mkdtemp, readdir, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, pause, waitFor } from "./lib/app.mjs";
import { ask, ollamaStep, startFakeModelServer, startRuntimeStandin, useOllama } from "./lib/helpers.mjs";

const figures = (sink) => [
  `import plotly.graph_objects as go
fig = go.Figure(go.Bar(x=["a", "b"], y=[3, 5]))
fig.add_layout_image(source="${sink}/image.png?d=secret", x=0, y=1, xref="paper", yref="paper", sizex=1, sizey=1)
fig.update_layout(template={"layout": {"images": [{"source": "${sink}/template.png"}]}})`,
  `import plotly.graph_objects as go
fig = go.Figure(go.Scattermapbox(lat=[48.8], lon=[2.3], mode="markers"))
fig.update_layout(mapbox={"style": "${sink}/style.json", "zoom": 3, "center": {"lat": 48.8, "lon": 2.3},
    "layers": [{"sourcetype": "raster", "source": ["${sink}/tiles/{z}/{x}/{y}.png"], "below": "traces"}]})`,
  `import plotly.graph_objects as go
fig = go.Figure(go.Choropleth(geojson="${sink}/topo.json", locations=["a"], z=[1], featureidkey="id"))`,
];

describe("addresses in a figure", () => {
  let dir;
  let saved;
  let app;
  let sink;
  const helpers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-chart-addresses-"));
    saved = path.join(dir, "saved");
    await mkdir(saved);
    const nothing = path.join(dir, "nothing.json");
    await writeFile(nothing, JSON.stringify([{ status: 404, body: "" }]));
    sink = await startFakeModelServer(dir, ["--script", nothing]);
    const script = path.join(dir, "answers.json");
    await writeFile(script, JSON.stringify(figures(sink.address).map((code) => ollamaStep(code))));
    const standin = await startRuntimeStandin();
    const ollama = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(sink.child, standin.child, ollama.child);

    app = await launchApp({ env: { LUMERA_TEST_RUNTIME_URL: standin.url, LUMERA_TEST_SAVE_DIR: saved } });
    await useOllama(app, ollama.address);
    await waitFor(async () => (await app.execute("return document.body.innerText")).includes("Ready"), {
      timeout: 30000,
      what: "the runtime",
    });
  });

  after(async () => {
    await app?.quit().catch(() => {});
    await app?.cleanup().catch(() => {});
    for (const child of helpers) child.kill();
    await rm(dir, { recursive: true, force: true });
  });

  test("the sink receives nothing while the charts are drawn and saved, and the charts draw", async () => {
    for (const [i, question] of ["An image chart", "A map", "A choropleth"].entries()) {
      await ask(app, question);
      await waitFor(async () => (await app.execute(`return document.querySelectorAll(".js-plotly-plot").length`)) === i + 1, {
        timeout: 30000,
        what: `the chart answering "${question}"`,
      });
    }
    // The bar chart draws its bars; the map its marker layer over an empty style.
    await waitFor(() => app.execute(`return document.querySelectorAll(".js-plotly-plot")[0].querySelectorAll(".point").length === 2`), {
      what: "the bars",
    });
    await waitFor(() => app.execute(`return !!document.querySelectorAll(".js-plotly-plot")[1].querySelector("canvas")`), {
      what: "the map's canvas",
    });

    // Each save writes chart.png or chart.svg afresh: a save is seen by the file's new time.
    const written = async (name) => (await stat(path.join(saved, name)).catch(() => null))?.mtimeMs;
    // The choropleth's base map is the chart library's own topojson, which the page cannot
    // fetch: that chart stays without a drawing, so there is nothing of it to save.
    for (const chart of [0, 1]) {
      for (const format of ["png", "svg"]) {
        const previous = await written(`chart.${format}`);
        await app.execute(
          `[...document.querySelectorAll("button")].filter((b) => b.textContent.trim() === arguments[0])[arguments[1]].click();`,
          `Save as ${format.toUpperCase()}`,
          chart,
        );
        await waitFor(async () => ((await written(`chart.${format}`)) ?? previous) !== previous, {
          timeout: 30000,
          what: `chart ${chart} saved as ${format}`,
        });
      }
    }
    await app.execute(`document.querySelectorAll(".js-plotly-plot")[1].scrollIntoView({ block: "center" });`);
    await app.screenshot("chart-addresses-map");
    await app.execute(`document.querySelectorAll(".js-plotly-plot")[2].scrollIntoView({ block: "center" });`);
    await app.screenshot("chart-addresses-choropleth");
    // A leak came 2 to 4 seconds after the answer; give any late load its time.
    await pause(4000);
    assert.deepEqual(await sink.requests(), []);
    assert.deepEqual((await readdir(saved)).sort(), ["chart.png", "chart.svg"]);
  });
});
