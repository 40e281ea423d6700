// The real app under axe-core's standard rules, in light and dark mode: the empty page, the
// settings dialog, the "What will be sent" dialog and a conversation with a table, a chart and
// an error answer, with an attached file's preview (fake Ollama server, native runtime stand-in). Serious and critical
// violations fail; the others are printed.

import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, pause, waitFor } from "./lib/app.mjs";
import { blocking, describeViolations, scanPage } from "./lib/axe.mjs";
import {
  ask,
  attachInPage,
  ollamaStep,
  pageHelpers,
  startFakeModelServer,
  startRuntimeStandin,
  useOllama,
  waitUntilRuntimeReady,
} from "./lib/helpers.mjs";

const TABLE_CODE = 'import pandas as pd\noutput = pd.DataFrame({"region": ["north", "south"], "sales": [10, 32]})';
const CHART_CODE =
  'import plotly.express as px\nfig = px.bar(x=["north", "south"], y=[10, 32], title="Sales by region", labels={"x": "Region", "y": "Sales"})';
const ERROR_CODE = 'import pandas as pd\npd.DataFrame({"a": [1]})["profit"]';

/** Waits until transitions have ended (spinners turn for ever and are left out). */
export const settle = (app) =>
  waitFor(
    () =>
      app.execute(
        `return document.getAnimations().every((a) => a.effect?.getTiming().iterations === Infinity || a.playState !== "running")`,
      ),
    { what: "the page to settle" },
  );

async function setMode(app, mode) {
  const current = () => app.execute(`return document.body.classList.contains("chakra-ui-dark") ? "dark" : "light"`);
  if ((await current()) !== mode) {
    await app.execute(`${pageHelpers} byName("Toggle theme").click();`);
    await waitFor(async () => (await current()) === mode, { what: `${mode} mode` });
  }
  await settle(app);
}

/**
 * Scans the page in both modes (ending in light mode) and adds what blocks to `found`, named
 * by state and mode; prints the rest.
 */
async function scanBothModes(app, state, found) {
  for (const mode of ["dark", "light"]) {
    await setMode(app, mode);
    await app.screenshot(`accessibility-${state}-${mode}`);
    const violations = await scanPage(app);
    const rest = violations.filter((v) => !blocking([v]).length);
    if (rest.length) console.log(`${state}, ${mode}: not blocking:\n${describeViolations(rest)}`);
    found.push(...blocking(violations).map((v) => ({ ...v, id: `${state}, ${mode}: ${v.id}` })));
  }
}

const assertNone = (found) => assert.equal(found.length, 0, describeViolations(found));

describe("accessibility", () => {
  let dir;
  let app;
  const helpers = [];

  const cellCount = () => app.execute(`return document.querySelectorAll(".cm-editor").length`);

  // With the review on, each question first shows "What will be sent"; its Send goes on.
  async function askAndSend(question, count) {
    await ask(app, question);
    await waitFor(() => app.execute(`${pageHelpers} return !!byName("Send")`), { what: "the review dialog" });
    await settle(app);
    await app.execute(`${pageHelpers} byName("Send").click();`);
    await waitFor(async () => (await cellCount()) === count, { timeout: 30000, what: `the answer to "${question}"` });
  }

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-accessibility-"));
    const script = path.join(dir, "answers.json");
    await writeFile(script, JSON.stringify([TABLE_CODE, CHART_CODE, ERROR_CODE].map((code) => ollamaStep(code))));
    const standin = await startRuntimeStandin();
    const ollama = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(standin.child, ollama.child);
    app = await launchApp({ env: { LUMERA_TEST_RUNTIME_URL: standin.url } });
    app.ollama = ollama.address;
  });

  after(async () => {
    await app?.quit().catch(() => {});
    await app?.cleanup().catch(() => {});
    for (const child of helpers) child.kill();
    await rm(dir, { recursive: true, force: true });
  });

  test("the empty page", async () => {
    await waitUntilRuntimeReady(app, 30000);
    const found = [];
    await scanBothModes(app, "empty", found);
    assertNone(found);
  });

  // Before the Ollama server is chosen: the dialog would ask it for its models.
  test("the settings dialog", async () => {
    await app.execute(`${pageHelpers} byName("Settings").click();`);
    await waitFor(() => app.execute(`return !!document.querySelector("#api-key")`), { what: "the settings dialog" });
    const found = [];
    await scanBothModes(app, "settings", found);
    await app.execute(`${pageHelpers} byName("Cancel").click();`);
    await waitFor(async () => !(await app.execute(`return !!document.querySelector("#api-key")`)), {
      what: "the dialog to close",
    });
    assertNone(found);
  });

  test("the review dialog, a question, and a table, a chart and an error answer", async () => {
    await useOllama(app, app.ollama);
    await app.execute(`localStorage.setItem("reviewBeforeSending", "true"); location.reload();`);
    await pause(500);
    await app.waitUntilReady();
    await waitUntilRuntimeReady(app, 30000);
    const found = [];

    // The attached file's preview grid joins the conversation with the question.
    await attachInPage(app, "sales.csv", "region,sales\nnorth,10\nsouth,32\n");
    await ask(app, "Show the sales");
    await waitFor(() => app.execute(`${pageHelpers} return !!byName("Send")`), { what: "the review dialog" });
    await scanBothModes(app, "what-will-be-sent", found);
    await app.execute(`${pageHelpers} byName("Send").click();`);
    await waitFor(() => app.execute(`return !!document.querySelector("table.dataframe")`), {
      timeout: 30000,
      what: "the table",
    });
    await scanBothModes(app, "table-answer", found);

    await askAndSend("Plot the sales", 2);
    await waitFor(() => app.execute(`return !!document.querySelector(".js-plotly-plot .main-svg")`), {
      timeout: 60000,
      what: "the chart",
    });
    assert.equal(
      await app.execute(`return document.querySelector("[role=img]:has(.js-plotly-plot), .js-plotly-plot[role=img]")?.getAttribute("aria-label")`),
      "Chart: Sales by region. X axis: Region. Y axis: Sales.",
    );
    await scanBothModes(app, "chart-answer", found);

    await askAndSend("What is the profit?", 3);
    await waitFor(() => app.execute(`return !!document.querySelector("[data-testid=run-error]")`), {
      timeout: 30000,
      what: "the error",
    });
    await scanBothModes(app, "error-answer", found);
    assertNone(found);
  });
});
