// Files beyond CSV in the real app with the runtime stand-in: a two-sheet workbook attached,
// its preview switching sheets, both sheets' summaries in the request, and an answer that
// reads one sheet by name showing its table; a damaged workbook leaves the composer.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { waitFor } from "./lib/app.mjs";
import {
  ask,
  attachInPage,
  cellTexts,
  ollamaStep,
  pageText,
  startFakeModelServer,
  startRuntimeStandin,
  useOllama,
  withApp,
} from "./lib/helpers.mjs";

const XLSX_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
const ANSWER = 'import pandas as pd\noutput = pd.read_excel("sales.xlsx", sheet_name=\'Q1\')';
const MAKE_WORKBOOK = `
import sys, openpyxl
book = openpyxl.Workbook()
q1 = book.active
q1.title = "Q1"
for row in (["region", "sales"], ["north", 10], ["south", 32]):
    q1.append(row)
q2 = book.create_sheet("Q2")
for row in (["product", "units"], ["apples", 5], ["pears", 7]):
    q2.append(row)
book.save(sys.argv[1])
`;

const chips = (app) => app.execute(`return [...document.querySelectorAll("[data-file-chip] p:first-child")].map((p) => p.textContent)`);
// The grids draw on a canvas; the table inside it is what assistive technology reads.
const gridCells = (app) =>
  app.execute(`return [...document.querySelectorAll("canvas table")].map((table) =>
    [...table.querySelectorAll("td")].map((cell) => cell.textContent))`);
const sheetChoices = (app) =>
  app.execute(`return [...document.querySelectorAll("[data-sheet-choice]")].map((b) => [b.textContent, b.getAttribute("aria-pressed")])`);

describe("workbooks and other kinds", () => {
  let dir;
  let workbook;
  const helpers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-workbooks-"));
    const file = path.join(dir, "sales.xlsx");
    await promisify(execFile)("/usr/bin/python3", ["-c", MAKE_WORKBOOK, file]);
    workbook = await readFile(file);
  });

  after(async () => {
    for (const helper of helpers) helper.kill();
    await rm(dir, { recursive: true, force: true });
  });

  test("a two-sheet workbook: sheet picker, both summaries sent, the answer reads Q1", async () => {
    const script = path.join(dir, "answers.json");
    await writeFile(script, JSON.stringify([ollamaStep(ANSWER)]));
    const standin = await startRuntimeStandin();
    const server = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(standin.child, server.child);
    await withApp({ LUMERA_TEST_RUNTIME_URL: standin.url }, async (app) => {
      await useOllama(app, server.address);
      await waitFor(async () => (await pageText(app)).includes("Ready"), { timeout: 30000, what: "the runtime" });

      // A damaged workbook is refused by name; the good one stays.
      await attachInPage(app, "broken.xlsx", workbook.subarray(0, 200), XLSX_TYPE);
      await attachInPage(app, "sales.xlsx", workbook, XLSX_TYPE);
      await waitFor(async () => (await pageText(app)).includes("broken.xlsx cannot be read\nthe workbook is damaged ("), {
        what: "the refusal",
      });
      await waitFor(async () => JSON.stringify(await chips(app)) === '["sales.xlsx"]', { what: "the kept chip" });
      await app.screenshot("workbooks-refused");

      await ask(app, "Show the first quarter");
      const [request] = await waitFor(async () => {
        const requests = await server.requests();
        return requests.length ? requests : false;
      }, { timeout: 30000, what: "the request" });
      // The summaries map travels quoted inside the instructions: its quotes escaped once more.
      const instructions = JSON.parse(request.body).messages[0].content;
      const summaries = JSON.parse(JSON.parse(instructions.slice(instructions.lastIndexOf('\n"') + 1)));
      assert.deepEqual(Object.keys(summaries), ["sales.xlsx [Q1]", "sales.xlsx [Q2]"]);
      assert.equal(
        summaries["sales.xlsx [Q1]"],
        'Read it with pd.read_excel("sales.xlsx", sheet_name="Q1")\nregion (object) - north, south\nsales (int64) - min:10, max:32, mean:21.00',
      );
      assert.match(summaries["sales.xlsx [Q2]"], /^Read it with pd\.read_excel\("sales\.xlsx", sheet_name="Q2"\)\nproduct \(object\) - apples, pears\n/);

      await waitFor(async () => JSON.stringify(await gridCells(app)) === '[["north","10","south","32"]]', {
        timeout: 30000,
        what: "the first sheet's preview",
      });
      assert.deepEqual(await sheetChoices(app), [["Q1", "true"], ["Q2", "false"]]);
      await waitFor(async () => (await cellTexts(app)).some((text) => text.includes("north") && text.includes("32")), {
        timeout: 30000,
        what: "the answer's table",
      });
      await app.screenshot("workbooks-answer");
      await app.execute(`document.querySelector("[data-sheet-choice]").scrollIntoView({ block: "start" })`);
      await app.screenshot("workbooks-first-sheet");

      await app.execute(`document.querySelectorAll("[data-sheet-choice]")[1].click()`);
      await waitFor(async () => JSON.stringify(await gridCells(app)) === '[["apples","5","pears","7"]]', {
        what: "the second sheet's preview",
      });
      assert.deepEqual(await sheetChoices(app), [["Q1", "false"], ["Q2", "true"]]);
      await app.execute(`document.querySelector("[data-sheet-choice]").scrollIntoView({ block: "start" })`);
      await app.screenshot("workbooks-second-sheet");
    });
  });
});
