// Keeping the work in the real app: a conversation over an attached CSV (a table, a printed
// line, an edited chart cell and a failing answer) exported as a notebook and a script, the table's frame
// as CSV and the chart as PNG and SVG, all written by the host into LUMERA_TEST_SAVE_DIR;
// the web view's own downloads land there too. Answers run on the native runtime stand-in
// (pandas and plotly cannot be fetched into Pyodide here).

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { copyFile, mkdir, mkdtemp, readFile, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { launchApp, waitFor } from "./lib/app.mjs";
import { ask, attachInPage, ollamaStep, startFakeModelServer, startRuntimeStandin, useOllama } from "./lib/helpers.mjs";

const run = promisify(execFile);
const CSV = "region,sales\nnorth,10\nsouth,32\neast,5\nwest,21\n";
const TABLE_CODE = 'import pandas as pd\noutput = pd.read_csv("sales.csv").sort_values("sales")';
const TEXT_CODE = 'sales = pd.read_csv("sales.csv")["sales"]\nprint(f"{len(sales)} rows, total {sales.sum()}")';
const CHART_CODE = 'import plotly.express as px\nfig = px.bar(pd.read_csv("sales.csv"), x="region", y="sales")';
const FAIL_CODE = 'raise SystemExit("no profit column")';
const EDIT = "\nfig.update_layout(title_text=\"Sales\")";

/** Runs Python from Debian in `cwd`; resolves with its output and status, failing or not. */
async function python(args, cwd) {
  try {
    const { stdout, stderr } = await run("/usr/bin/python3", args, { cwd });
    return { status: 0, stdout, stderr };
  } catch (error) {
    return { status: error.code, stdout: error.stdout, stderr: error.stderr };
  }
}

/** Width and height from a PNG's header. */
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString(), "PNG");
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

const clickButton = (app, name) =>
  app.execute(
    `const button = [...document.querySelectorAll("button, [role=menuitem]")].find((b) => b.textContent.trim() === arguments[0]);
     button.click();
     return true;`,
    name,
  );

describe("export", () => {
  let dir;
  let saved;
  let app;
  const helpers = [];

  // The file the host wrote, once it is there (and, when given, differs from `previous`).
  const savedFile = (name, previous) =>
    waitFor(
      async () => {
        const info = await stat(path.join(saved, name)).catch(() => null);
        return info && info.mtimeMs !== previous?.mtimeMs ? info : false;
      },
      { timeout: 30000, what: name },
    );

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-export-"));
    saved = path.join(dir, "saved");
    await mkdir(saved);
    const script = path.join(dir, "answers.json");
    await writeFile(script, JSON.stringify([TABLE_CODE, TEXT_CODE, CHART_CODE, FAIL_CODE].map(ollamaStep)));
    const standin = await startRuntimeStandin();
    const ollama = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(standin.child, ollama.child);

    app = await launchApp({ env: { LUMERA_TEST_RUNTIME_URL: standin.url, LUMERA_TEST_SAVE_DIR: saved } });
    await useOllama(app, ollama.address);
    await waitFor(async () => (await app.execute("return document.body.innerText")).includes("Ready"), {
      timeout: 30000,
      what: "the runtime",
    });

    await attachInPage(app, "sales.csv", CSV);
    const questions = ["Show the sales", "How many rows?", "Plot the sales", "What is the profit?"];
    for (const [i, question] of questions.entries()) {
      await ask(app, question);
      await waitFor(async () => (await app.execute(`return document.querySelectorAll(".cm-editor").length`)) === i + 1, {
        timeout: 30000,
        what: `the answer to "${question}"`,
      });
    }
    await waitFor(() => app.execute(`return !!document.querySelector(".js-plotly-plot .main-svg")`), { what: "the chart" });

    // An edit the cell holds (not run again) is what the exports carry. Key events do not
    // reach the editor through this driver, so the edit goes through its own transaction.
    await app.execute(`
      const view = document.querySelectorAll(".cm-content")[2].cmTile.root.view;
      view.dispatch({ changes: { from: view.state.doc.length, insert: arguments[0] } });`, EDIT);
  });

  after(async () => {
    await app?.quit().catch(() => {});
    await app?.cleanup().catch(() => {});
    for (const child of helpers) child.kill();
    await rm(dir, { recursive: true, force: true });
  });

  test("Download CSV saves the whole frame the answer produced", async () => {
    await app.execute(`document.querySelector("table.dataframe").scrollIntoView({ block: "center" });`);
    await app.screenshot("export-table");
    await clickButton(app, "Download CSV");
    await savedFile("table.csv");

    await writeFile(path.join(dir, "sales.csv"), CSV);
    const expected = await python(
      ["-c", 'import pandas as pd, sys; sys.stdout.write(pd.read_csv("sales.csv").sort_values("sales").to_csv())'],
      dir,
    );
    assert.equal(await readFile(path.join(saved, "table.csv"), "utf8"), expected.stdout);
  });

  test("Save as PNG and Save as SVG write images of the chart's size; the chart's own download lands too", async () => {
    const size = await app.execute(`
      const box = document.querySelector(".js-plotly-plot .main-svg").getBoundingClientRect();
      return { width: Math.round(box.width), height: Math.round(box.height) };`);
    assert.equal(size.height, 480);

    await clickButton(app, "Save as PNG");
    await savedFile("chart.png");
    assert.deepEqual(pngSize(await readFile(path.join(saved, "chart.png"))), size);

    await clickButton(app, "Save as SVG");
    await savedFile("chart.svg");
    const svg = await readFile(path.join(saved, "chart.svg"), "utf8");
    assert.match(svg, /^<svg /);
    assert.match(svg, new RegExp(`<svg [^>]*width="${size.width}" height="480"`));
    // ImageMagick reads it as an image of that size.
    const { stdout } = await run("identify", ["-format", "%w %h", path.join(saved, "chart.svg")]);
    assert.equal(stdout, `${size.width} 480`);

    // The chart library's own tool-bar button downloads through the web view.
    await app.execute(`document.querySelector(".js-plotly-plot").scrollIntoView({ block: "center" });`);
    await app.execute(`document.querySelector('.modebar-btn[data-title="Download plot as a png"]').click();`);
    await savedFile("newplot.png");
    assert.equal(pngSize(await readFile(path.join(saved, "newplot.png"))).height, 480);
    await app.screenshot("export-chart");
  });

  test("the notebook validates with nbformat and holds each question and answer with its output", async () => {
    await clickButton(app, "Export");
    await waitFor(() => app.execute(`return !!document.querySelector("[role=menuitem]")`), { what: "the menu" });
    await app.screenshot("export-menu");
    await clickButton(app, "Jupyter notebook (.ipynb)");
    await savedFile("analysis.ipynb");
    const file = path.join(saved, "analysis.ipynb");

    const validated = await python(
      ["-c", "import nbformat, sys; nbformat.validate(nbformat.read(sys.argv[1], as_version=4)); print('valid')", file],
      dir,
    );
    assert.equal(validated.stdout.trim(), "valid", validated.stderr);

    const text = await readFile(file, "utf8");
    assert.ok(!text.includes("north,10"), "the data itself is not in the notebook");
    const notebook = JSON.parse(text);
    const cells = notebook.cells.map((cell) => ({ type: cell.cell_type, source: cell.source.join("") }));
    assert.equal(cells.length, 9);
    assert.match(cells[0].source, /^df_sales = pd\.read_csv\("sales\.csv"\)$/m);
    assert.deepEqual(cells.slice(1), [
      { type: "markdown", source: "Show the sales" },
      { type: "code", source: TABLE_CODE },
      { type: "markdown", source: "How many rows?" },
      { type: "code", source: TEXT_CODE },
      { type: "markdown", source: "Plot the sales" },
      { type: "code", source: CHART_CODE + EDIT },
      { type: "markdown", source: "What is the profit?" },
      { type: "code", source: FAIL_CODE },
    ]);

    const [table] = notebook.cells[2].outputs;
    assert.equal(table.output_type, "execute_result");
    assert.match(table.data["text/html"].join(""), /^<table[^>]*class="dataframe"/);
    assert.deepEqual(notebook.cells[4].outputs, [{ output_type: "stream", name: "stdout", text: ["4 rows, total 68\n"] }]);
    const [chart] = notebook.cells[6].outputs;
    assert.equal(chart.output_type, "display_data");
    assert.deepEqual(chart.data["application/vnd.plotly.v1+json"].data[0].x, ["north", "south", "east", "west"]);
    assert.match(chart.data["text/html"].join(""), /^<img src="data:image\/png;base64,/);
    const [error] = notebook.cells[8].outputs;
    assert.deepEqual([error.output_type, error.ename, error.evalue], ["error", "SystemExit", "no profit column"]);
  });

  test("the script runs with Debian's Python beside the CSV and prints what the text answer printed", async () => {
    await clickButton(app, "Export");
    await waitFor(() => app.execute(`return !!document.querySelector("[role=menuitem]")`), { what: "the menu" });
    await clickButton(app, "Python script (.py)");
    await savedFile("analysis.py");

    const work = path.join(dir, "script");
    await mkdir(work);
    await copyFile(path.join(saved, "analysis.py"), path.join(work, "analysis.py"));
    await writeFile(path.join(work, "sales.csv"), CSV);
    const script = await readFile(path.join(work, "analysis.py"), "utf8");
    for (const code of [TABLE_CODE, TEXT_CODE, CHART_CODE + EDIT, FAIL_CODE]) assert.ok(script.includes(code), code);
    assert.ok(script.includes("# How many rows?\n"));

    // It runs to the answer that failed in the app, which fails the same way.
    const ran = await python(["analysis.py"], work);
    assert.equal(ran.stdout, "4 rows, total 68\n");
    assert.equal(ran.stderr.trim(), "no profit column");
    assert.equal(ran.status, 1);
  });
});
