// What an answer's code computed, shown in the real app: run by the native runtime stand-in,
// answered by a fake Ollama server. A matplotlib figure as an image, a Series as a table,
// printed text above a table, a UTF-16 file read with pandas' defaults, an error's last line.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, waitFor } from "./lib/app.mjs";
import {
  ask,
  attachInPage,
  ollamaStep,
  startFakeModelServer,
  startRuntimeStandin,
  useOllama,
  waitUntilRuntimeReady,
} from "./lib/helpers.mjs";

const ANSWERS = [
  "import matplotlib.pyplot as plt\nplt.plot([1, 3, 2])\nplt.title('Sales')\nplt.show()",
  "import pandas as pd\nsales = pd.Series([10, 32], index=['north', 'south'], name='sales')\nsales",
  "import pandas as pd\nprint('Two regions:')\nprint('north and south')\ndf = pd.DataFrame({'region': ['north', 'south']})",
  "import pandas as pd\ndf = pd.read_csv('unicode.csv')\ndf",
  "import pandas as pd\ndf = pd.DataFrame({'a': [1]})\ndf['missing']",
];
// Excel's "Unicode text": UTF-16 with its byte-order mark.
const UTF16_CSV = Buffer.from("\ufeffcity,total\nZürich,7\nMálaga,9\n", "utf16le");

/** The output area of the cell at `index`: what it shows, as plain values. */
const cell = (app, index) =>
  app.execute(
    `const editor = document.querySelectorAll(".cm-editor")[arguments[0]];
     if (!editor) return null;
     const area = editor.closest(".chakra-stack").lastElementChild;
     const table = area.querySelector("table");
     const image = area.querySelector("img");
     return {
       text: area.innerText.trim(),
       printed: area.querySelector("[data-testid=run-printed]")?.innerText ?? null,
       table: table ? [...table.querySelectorAll("tr")].map((tr) => tr.innerText.split("\\t").map((c) => c.trim())) : null,
       image: image && image.complete ? { src: image.src.slice(0, 21), width: image.naturalWidth } : null,
       error: area.querySelector("[data-testid=run-error-headline]")?.innerText ?? null,
       traceback: area.querySelector("[data-testid=run-error-traceback]")?.getBoundingClientRect().height ?? null,
       buttons: [...area.querySelectorAll("button")].map((b) => b.textContent.trim()),
     };`,
    index,
  );

async function shown(app, index, ready) {
  return waitFor(async () => {
    const output = await cell(app, index);
    return output && ready(output) ? output : false;
  }, { timeout: 60000, what: async () => `cell ${index}; it shows ${JSON.stringify(await cell(app, index))}` });
}

describe("results", () => {
  let dir;
  let app;
  const helpers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-results-"));
    const script = path.join(dir, "answers.json");
    await writeFile(script, JSON.stringify(ANSWERS.map((code) => ollamaStep(code))));
    const standin = await startRuntimeStandin();
    const ollama = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(standin.child, ollama.child);
    app = await launchApp({ env: { LUMERA_TEST_RUNTIME_URL: standin.url } });
    await useOllama(app, ollama.address);
    await waitUntilRuntimeReady(app);
  });

  after(async () => {
    await app?.quit().catch(() => {});
    await app?.cleanup();
    for (const helper of helpers) helper.kill();
    await rm(dir, { recursive: true, force: true });
  });

  test("a matplotlib figure shows as an image with its own save action", async () => {
    await ask(app, "Plot it with matplotlib");
    const output = await shown(app, 0, (o) => o.image);
    assert.equal(output.image.src, "data:image/png;base64");
    assert.ok(output.image.width > 100, `the image is ${output.image.width} pixels wide`);
    assert.ok(output.buttons.includes("Save as PNG"));
    await app.screenshot("results-matplotlib");
  });

  test("a Series shows as the table of its frame", async () => {
    await ask(app, "Sales by region?");
    const output = await shown(app, 1, (o) => o.table);
    assert.deepEqual(output.table.slice(1), [["north", "10"], ["south", "32"]]);
    assert.match(output.text, /2 rows × 1 column$/);
    await app.screenshot("results-series");
  });

  test("printed text shows above the table the code ends on", async () => {
    await ask(app, "Which regions?");
    const output = await shown(app, 2, (o) => o.table);
    assert.equal(output.printed, "Two regions:\nnorth and south");
    assert.ok(output.text.startsWith("Two regions:\nnorth and south\n"), output.text);
    assert.deepEqual(output.table.slice(1), [["0", "north"], ["1", "south"]]);
    await app.screenshot("results-printed-and-table");
  });

  test("a UTF-16 file is read by pd.read_csv with its defaults", async () => {
    await attachInPage(app, "unicode.csv", UTF16_CSV);
    await waitFor(() => app.execute(`return document.body.innerText.includes("unicode.csv")`), { what: "the chip" });
    await ask(app, "Totals by city?");
    const output = await shown(app, 3, (o) => o.table);
    assert.deepEqual(output.table.slice(1), [["0", "Zürich", "7"], ["1", "Málaga", "9"]]);
    await app.screenshot("results-utf16");
  });

  test("an error shows its last line first, the traceback folded, and Ask to fix", async () => {
    await ask(app, "Show the missing column");
    const output = await shown(app, 4, (o) => o.error);
    assert.equal(output.error, "KeyError: 'missing'");
    assert.equal(output.traceback, 0, "the traceback starts folded");
    assert.ok(output.buttons.includes("Traceback") && output.buttons.includes("Ask to fix"), output.buttons.join());
    await app.execute(
      `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Traceback").click();`,
    );
    await shown(app, 4, (o) => o.traceback > 0);
    await app.screenshot("results-error");
  });
});
