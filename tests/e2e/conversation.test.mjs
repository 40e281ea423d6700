// The conversation in the real app, answered by a fake Ollama server and run by the native
// runtime stand-in: a data frame drawn as a table, a Plotly figure drawn as a chart that
// follows the window, a cell edited and run again, and dark mode reaching the editor.
// Attached files are left out: with one attached, this build's composer never sends (see the
// composer's own tests), so the preview grids are covered by the page's unit tests only.

import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, pause, waitFor } from "./lib/app.mjs";
import {
  ask,
  ollamaStep,
  pageText,
  startFakeModelServer,
  startRuntimeStandin,
  useOllama,
  waitUntilRuntimeReady,
} from "./lib/helpers.mjs";

const TABLE_CODE = 'import pandas as pd\noutput = pd.DataFrame({"region": ["north", "south"], "sales": [10, 32]})';
const CHART_CODE =
  'import plotly.express as px\nfig = px.bar(x=["north", "south"], y=[10, 32])\nfig.update_layout(height=800)';

// The output areas of the code cells, in order, as what each one shows.
const outputs = (app) =>
  app.execute(`
    return [...document.querySelectorAll(".cm-editor")].map((editor) => {
      const area = editor.closest(".chakra-stack").lastElementChild;
      const table = area.querySelector("table.dataframe");
      return {
        table: table ? [...table.querySelectorAll("tbody tr")].map((tr) => tr.innerText.split("\\t")) : null,
        chart: !!area.querySelector(".js-plotly-plot"),
      };
    });`);

// The drawn chart's size against the width of the element it was drawn into.
const chartSize = (app) =>
  app.execute(`
    const plot = document.querySelector(".js-plotly-plot");
    const svg = plot?.querySelector(".main-svg");
    if (!svg) return null;
    const box = svg.getBoundingClientRect();
    return { width: Math.round(box.width), height: Math.round(box.height), room: plot.clientWidth };`);

describe("conversation", () => {
  let dir;
  let app;
  const helpers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-conversation-"));
    const script = path.join(dir, "answers.json");
    await writeFile(script, JSON.stringify([ollamaStep(TABLE_CODE), ollamaStep(CHART_CODE)]));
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

  test("a data frame answer shows the table", async () => {
    await ask(app, "Show the sales");
    await waitFor(async () => (await outputs(app))[0]?.table, { timeout: 30000, what: "the table" });

    assert.deepEqual(await outputs(app), [{ table: [["0", "north", "10"], ["1", "south", "32"]], chart: false }]);
    await app.screenshot("conversation-table");
  });

  test("a Plotly answer shows a chart 480 pixels high that follows the window", async () => {
    await ask(app, "Plot the sales");
    const first = await waitFor(() => chartSize(app), { timeout: 30000, what: "the chart" });
    assert.equal(first.height, 480);
    assert.ok(Math.abs(first.width - first.room) <= 1, JSON.stringify(first));
    await pause(1000);
    await app.screenshot("conversation-chart");

    await app.session.setWindowRect({ width: 700, height: 600 });
    const narrower = await waitFor(async () => {
      const size = await chartSize(app);
      return size && size.width < first.width && Math.abs(size.width - size.room) <= 1 ? size : false;
    }, { what: "the chart to follow the window" });
    assert.equal(narrower.height, 480);
    await pause(1000);
    await app.screenshot("conversation-chart-narrow");
    await app.session.setWindowRect({ width: 960, height: 600 });
  });

  test("editing a cell and pressing Run replaces only that cell's output", async () => {
    // Key events sent to the editor's content do not reach it through this driver, so the
    // edit goes through the editor's own transaction, as typing would.
    const code = await app.execute(`
      const content = document.querySelector(".cm-content");
      const view = content.cmTile.root.view;
      view.dispatch({ changes: { from: view.state.doc.length, insert: "\\noutput = output.head(1)" } });
      return view.state.doc.toString();`);
    assert.equal(code, `${TABLE_CODE}\noutput = output.head(1)`);

    await app.execute(`document.querySelector("button[aria-label='Run code']").click();`);
    await waitFor(async () => (await outputs(app))[0].table?.length === 1, { timeout: 30000, what: "the new output" });
    assert.deepEqual(await outputs(app), [
      { table: [["0", "north", "10"]], chart: false },
      { table: null, chart: true },
    ]);
    await app.execute(`document.querySelector(".cm-editor").scrollIntoView();`);
    await pause(300);
    await app.screenshot("conversation-rerun");
  });

  test("dark mode switches the editor colours", async () => {
    const look = () =>
      app.execute(`
        const token = (text) => [...document.querySelectorAll(".cm-line span")].find((s) => s.textContent === text);
        return {
          root: [...document.documentElement.classList].filter((c) => c.startsWith("cm-")),
          text: getComputedStyle(document.querySelector(".cm-editor")).color,
          keyword: getComputedStyle(token("import")).color,
          string: getComputedStyle(token('"north"')).color,
        };`);
    assert.deepEqual(await look(), {
      root: ["cm-light"],
      text: "rgba(0, 0, 0, 0.87)",
      keyword: "rgb(0, 128, 0)",
      string: "rgb(186, 33, 33)",
    });

    await app.execute(`[...document.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === "Toggle theme").click();`);
    await waitFor(async () => (await look()).root.includes("cm-dark"), { what: "dark mode" });
    await pause(300);
    assert.deepEqual(await look(), {
      root: ["cm-dark"],
      text: "rgb(255, 255, 255)",
      keyword: "rgb(255, 255, 255)",
      string: "rgb(255, 112, 112)",
    });
    await app.execute(`document.querySelector(".cm-editor").scrollIntoView();`);
    await pause(300);
    await app.screenshot("conversation-dark");
  });

  test("a figure that is not a JSON object becomes that cell's error and the page stays", async () => {
    // Last, as the stand-in keeps the replaced writer for every later run.
    const code = 'import plotly.io as pio\nimport plotly.graph_objects as go\npio.to_json = lambda figure: "null"\nfig = go.Figure()';
    await app.execute(`
      const view = document.querySelectorAll(".cm-content")[1].cmTile.root.view;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] } });`, code);
    await app.execute(`document.querySelectorAll("button[aria-label='Run code']")[1].click();`);
    const failure = "Error: The figure is not a Plotly figure's JSON object.";
    await waitFor(async () => (await pageText(app)).includes(failure), { timeout: 30000, what: "the error result" });
    assert.deepEqual(await outputs(app), [
      { table: [["0", "north", "10"]], chart: false },
      { table: null, chart: false },
    ]);
    assert.ok(await app.execute(`return !!document.querySelector("#question-textarea")`));
    await app.execute(`document.querySelectorAll(".cm-editor")[1].scrollIntoView();`);
    await pause(300);
    await app.screenshot("conversation-bad-figure");
  });

  test("Stop ends the stand-in's endless run; its fresh runtime has nothing of the old one", async () => {
    const setCode = (index, code) =>
      app.execute(`
        const view = document.querySelectorAll(".cm-content")[arguments[0]].cmTile.root.view;
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[1] } });`, index, code);
    await setCode(0, "while True:\n    pass");
    await app.execute(`document.querySelectorAll("button[aria-label='Run code']")[0].click();`);
    await waitFor(() => app.execute(`return !!document.querySelector("button[aria-label='Stop']")`), { what: "the Stop button" });
    await pause(500);
    await app.execute(`document.querySelector("button[aria-label='Stop']").click();`);
    await waitFor(async () => (await pageText(app)).includes("The run was stopped."), { what: "the stopped result" });
    await waitUntilRuntimeReady(app, 30000);
    // The replaced figure writer went with the old runtime: the chart draws again.
    await setCode(1, CHART_CODE);
    await app.execute(`document.querySelectorAll("button[aria-label='Run code']")[1].click();`);
    await waitFor(async () => (await outputs(app))[1]?.chart, { timeout: 30000, what: "the chart" });
    assert.ok((await pageText(app)).includes("The run was stopped."), "the stopped cell keeps its result");
    await app.screenshot("conversation-stopped");
  });
});
