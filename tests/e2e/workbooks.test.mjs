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
import * as XLSX from "../../page/node_modules/@e965/xlsx/xlsx.mjs";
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

const OTHER_KINDS = {
  "t.tsv": 'city\tnote\nOslo\t"cold, ""dark"""\nRome\twarm\n',
  "r.json": '[{"a": 1, "b": {"x": 1}}, {"a": 2, "b": null}]',
  "c.json": '{"a": [1, 2, 3], "b": ["x", "y", "z"]}',
  "n.ndjson": '{"a": 1}\n{"a": 2}\n{"a": 3}\n{"a": 4}\n',
};
const OTHER_ANSWER = `import pandas as pd
print(len(pd.read_csv("t.tsv", sep="\\t")), len(pd.read_json("r.json")), len(pd.read_json("c.json")),
      len(pd.read_json("n.ndjson", lines=True)), len(pd.read_excel("old.xls", sheet_name="S")))`;

function xlsBytes() {
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([["k", "v"], ["a", 1], ["b", 2], ["c", 3], ["d", 4], ["e", 5]]), "S");
  return Buffer.from(XLSX.write(book, { type: "buffer", bookType: "biff8" }));
}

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

  test("tab-separated text, JSON records and columns, NDJSON and .xls: summarised with their read call, read by pandas", async () => {
    const script = path.join(dir, "other.json");
    await writeFile(script, JSON.stringify([ollamaStep(OTHER_ANSWER)]));
    const standin = await startRuntimeStandin();
    const server = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(standin.child, server.child);
    await withApp({ LUMERA_TEST_RUNTIME_URL: standin.url }, async (app) => {
      await useOllama(app, server.address);
      await waitFor(async () => (await pageText(app)).includes("Ready"), { timeout: 30000, what: "the runtime" });
      for (const [name, text] of Object.entries(OTHER_KINDS)) await attachInPage(app, name, text, "");
      await attachInPage(app, "old.xls", xlsBytes(), "application/vnd.ms-excel");
      await waitFor(async () => (await chips(app)).length === 5, { what: "the chips" });

      await ask(app, "How many rows each?");
      const [request] = await waitFor(async () => {
        const requests = await server.requests();
        return requests.length ? requests : false;
      }, { timeout: 30000, what: "the request" });
      const instructions = JSON.parse(request.body).messages[0].content;
      const summaries = JSON.parse(JSON.parse(instructions.slice(instructions.lastIndexOf('\n"') + 1)));
      assert.deepEqual(
        Object.entries(summaries).map(([key, text]) => [key, text.split("\n")[0]]),
        [
          ["t.tsv", 'Read it with pd.read_csv("t.tsv", sep="\\t")'],
          ["r.json", 'Read it with pd.read_json("r.json")'],
          ["c.json", 'Read it with pd.read_json("c.json")'],
          ["n.ndjson", 'Read it with pd.read_json("n.ndjson", lines=True)'],
          ["old.xls [S]", 'Read it with pd.read_excel("old.xls", sheet_name="S")'],
        ],
      );
      assert.equal(summaries["t.tsv"].split("\n")[1], 'city (object) - Oslo, Rome');
      await waitFor(async () => (await cellTexts(app)).some((text) => text.includes("2 2 3 4 5")), {
        timeout: 30000,
        what: "the answer's line",
      });
      await waitFor(async () => (await gridCells(app)).length === 5, { timeout: 30000, what: "the five previews" });
      assert.deepEqual((await gridCells(app))[1], ["1", '{"x":1}', "2", ""]);
      await app.screenshot("workbooks-other-kinds");
    });
  });
});
