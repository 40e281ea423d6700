// Charts the chart library draws with WebGL (a large scatter, a 3D scene) must draw whatever way
// the window is drawn: on a machine with only a software renderer, as here under Xvfb, the page
// is drawn without compositing, and WebGL then goes through an image the page is painted with.

import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, waitFor } from "./lib/app.mjs";
import {
  ask,
  ollamaStep,
  startFakeModelServer,
  startRuntimeStandin,
  useOllama,
  waitUntilRuntimeReady,
} from "./lib/helpers.mjs";

const charts = [
  {
    question: "A WebGL scatter",
    code: `import plotly.graph_objects as go
fig = go.Figure(go.Scattergl(x=list(range(200)), y=[(i * 37) % 101 for i in range(200)], mode="markers"))`,
  },
  {
    question: "A 3D scatter",
    code: `import plotly.graph_objects as go
fig = go.Figure(go.Scatter3d(x=[0, 1, 2, 3], y=[0, 1, 0, 1], z=[0, 1, 2, 3], mode="markers"))`,
  },
];

// How many pixels of the chart's WebGL canvases have been drawn on; the library keeps their
// drawing buffers, so they can be read back after the frame.
const drawnPixels = (app, chart) =>
  app.execute(
    `let drawn = 0;
     for (const canvas of document.querySelectorAll(".js-plotly-plot")[arguments[0]].querySelectorAll("canvas")) {
       if (!canvas.getContext("webgl")) continue;
       const copy = document.createElement("canvas");
       copy.width = canvas.width;
       copy.height = canvas.height;
       const context = copy.getContext("2d");
       context.drawImage(canvas, 0, 0);
       const pixels = context.getImageData(0, 0, copy.width, copy.height).data;
       for (let alpha = 3; alpha < pixels.length; alpha += 4) if (pixels[alpha] > 0) drawn++;
     }
     return drawn;`,
    chart,
  );

describe("WebGL charts", () => {
  let dir;
  let app;
  const helpers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-webgl-charts-"));
    const script = path.join(dir, "answers.json");
    await writeFile(script, JSON.stringify(charts.map(({ code }) => ollamaStep(code))));
    const standin = await startRuntimeStandin();
    const ollama = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(standin.child, ollama.child);
    app = await launchApp({ env: { LUMERA_TEST_RUNTIME_URL: standin.url } });
    await useOllama(app, ollama.address);
    await waitUntilRuntimeReady(app, 30000);
  });

  after(async () => {
    await app?.quit().catch(() => {});
    await app?.cleanup().catch(() => {});
    for (const child of helpers) child.kill();
    await rm(dir, { recursive: true, force: true });
  });

  test("a WebGL scatter and a 3D scene draw their points", async () => {
    for (const [chart, { question }] of charts.entries()) {
      await ask(app, question);
      await waitFor(async () => (await drawnPixels(app, chart).catch(() => 0)) > 1000, {
        timeout: 30000,
        what: `the WebGL drawing answering "${question}"`,
      });
      await app.screenshot(`webgl-chart-${chart}`);
    }
    assert.ok((await drawnPixels(app, 0)) > 1000);
  });
});
