// The real Python runtime in the real engine: Pyodide from the local mirror, in the page's
// Worker, with its package step off (the package wheels cannot be fetched here), so the
// answers are pure Python run through the real wrapper. Answers that need real pandas or
// plotly run on the native stand-in instead (conversation.test.mjs).

import assert from "node:assert/strict";
import { createWriteStream } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, pause, waitFor } from "./lib/app.mjs";
import { isWebProcess, processesOf } from "./lib/processes.mjs";
import {
  ask,
  cellTexts,
  clearStoredKey,
  ollamaStep,
  pageText,
  startFakeModelServer,
  startPyodideMirror,
  typeInto,
  useOllama,
  waitUntilRuntimeReady,
} from "./lib/helpers.mjs";

const KEY = "sk-e2e-runtime-never-in-the-worker";
const CSV = "region,sales\nnorth,10\nsouth,32\n";

// Reads the attached file back, and looks at the Worker's global scope from Python.
const READ_FILE = "print(open('sales.csv').read().splitlines()[-1])";
// The wrapper shows the last name the code binds, so the finding is bound last.
const GLOBALS = `import js
names = set(js.Object.getOwnPropertyNames(js))
texts = [str(js.location.href), str(js.name)]
for name in names:
    try:
        value = getattr(js, name)
    except Exception:
        continue
    if isinstance(value, str):
        texts.append(value)
found = {"webkit": "webkit" in names or hasattr(js, "webkit"),
         "bridge": "__lumera" in names or hasattr(js, "__lumera"),
         "key": ${JSON.stringify(KEY)} in " ".join(texts)}`;

const ENDLESS = "while True:\n    pass";
const ROOT_NAMES = "import os\nnames = sorted(n for n in os.listdir('/') if n.endswith('.csv'))";
const GIGABYTE = 1024 ** 3;
const HEAD_AND_TAIL = `with open('big.csv', 'rb') as f:
    first = f.readline().decode().strip()
    f.seek(-100, 2)
    last = f.read().decode().strip().splitlines()[-1]
found = first + ' | ' + last`;

const status = (app) =>
  app.execute(`return [...document.querySelectorAll("header button")].map((b) => b.textContent.trim()).join(" | ")`);

/** A CSV of exactly `bytes` bytes: a header, filler rows, and a last row of its own. */
async function writeBigCsv(file, bytes) {
  const header = "id,name,value\n";
  const lastRow = "last,the end,42\n";
  const row = "1,filler,0.5\n";
  const rowsPerBlock = Math.floor((1 << 20) / row.length);
  const block = Buffer.from(row.repeat(rowsPerBlock));
  const out = createWriteStream(file);
  // Whole rows only, as close to `bytes` as they come.
  let left = Math.floor((bytes - header.length - lastRow.length) / row.length);
  out.write(header);
  while (left > 0) {
    const piece = left >= rowsPerBlock ? block : Buffer.from(row.repeat(left));
    left -= Math.min(left, rowsPerBlock);
    if (!out.write(piece)) await new Promise((resolve) => out.once("drain", resolve));
  }
  out.end(lastRow);
  await new Promise((resolve) => out.once("finish", resolve));
}

/** Resident memory (kB) of the app's web processes: every WebKitWebProcess below it. */
async function webProcessRss(app) {
  const { processes } = await processesOf(app);
  return processes.filter(isWebProcess).reduce((sum, row) => sum + row.rss, 0);
}

async function waitForOutput(app, index, expected) {
  return waitFor(async () => (await cellTexts(app))[index] === expected, {
    timeout: 60000,
    what: async () => `cell ${index} to show ${JSON.stringify(expected)}; it shows ${JSON.stringify((await cellTexts(app))[index])}`,
  });
}

describe("the real runtime", () => {
  let dir;
  let app;
  const helpers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-runtime-"));
    const script = path.join(dir, "answers.json");
    await writeFile(script, JSON.stringify([ollamaStep("print(2 + 3)"), ollamaStep(READ_FILE), ollamaStep(GLOBALS), ollamaStep(ENDLESS), ollamaStep(READ_FILE),
      ollamaStep(ROOT_NAMES), ollamaStep(HEAD_AND_TAIL)]));
    await writeFile(path.join(dir, "sales.csv"), CSV);
    const mirror = await startPyodideMirror();
    const ollama = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(mirror.child, ollama.child);

    app = await launchApp({ env: { LUMERA_TEST_PYODIDE_URL: mirror.url, LUMERA_TEST_PYODIDE_PACKAGES: "none" } });
    // The old page-storage entry puts the key into the page's memory (and moves it to the
    // Secret Service), where the Worker must not find it.
    await app.execute(`localStorage.setItem("openaiApiKey", arguments[0]);`, KEY);
    await useOllama(app, ollama.address);
  });

  after(async () => {
    await app?.quit().catch(() => {});
    await app?.cleanup().catch(() => {});
    await clearStoredKey();
    for (const child of helpers) child.kill();
    await rm(dir, { recursive: true, force: true });
  });

  test("loads from the mirror past the loader's digest check and becomes ready", async () => {
    await waitUntilRuntimeReady(app);
    await app.screenshot("runtime-ready");
  });

  test("an answer's printed output shows, and so does a re-run of the edited cell", async () => {
    await ask(app, "What is two plus three?");
    await waitForOutput(app, 0, "5");

    await app.execute(`
      const view = document.querySelector(".cm-content").cmTile.root.view;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: "print(2 * 3 + 1)" } });`);
    await app.execute(`document.querySelector("button[aria-label='Run code']").click();`);
    await waitForOutput(app, 0, "7");
    await app.screenshot("runtime-rerun");
  });

  test("a file attached through the chooser is read back by Python in the Worker", async () => {
    await typeInto(app, "input[type=file]", path.join(dir, "sales.csv"));
    await waitFor(() => app.execute(`return document.querySelectorAll("[data-file-chip]").length === 1`), {
      what: "the file chip",
    });
    await ask(app, "What is the last line?");
    await waitForOutput(app, 1, "south,32");
  });

  test("the Worker's global scope has no host bridge, no web view handlers and no key", async () => {
    await ask(app, "What can the code see?");
    await waitForOutput(app, 2, '{"webkit": false, "bridge": false, "key": false}');
    assert.ok((await app.execute(`return typeof window.webkit`)) === "object", "the page itself has the handlers");
    await app.execute(`document.querySelector(".cm-editor:last-of-type").scrollIntoView();`);
    await app.screenshot("runtime-worker-scope");
  });

  test("Stop ends an endless run within a second; the fresh runtime has the files and answers again", async () => {
    await ask(app, "Loop forever");
    await waitFor(() => app.execute(`return !!document.querySelector("button[aria-label='Stop']")`), {
      timeout: 60000,
      what: "the Stop button",
    });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await app.screenshot("runtime-running");
    // Timed in the page, from the press to the cell's stopped result.
    const took = await app.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const cell = document.querySelectorAll(".cm-editor")[3].closest(".chakra-stack").lastElementChild;
      const pressed = performance.now();
      new MutationObserver((_, observer) => {
        if (!cell.innerText.includes("The run was stopped.")) return;
        observer.disconnect();
        done(performance.now() - pressed);
      }).observe(cell, { childList: true, subtree: true, characterData: true });
      document.querySelector("button[aria-label='Stop']").click();`);
    assert.ok(took < 1000, `stopped after ${took} ms`);
    // Nothing of the answer's code to mend: no "Ask to fix".
    await waitForOutput(app, 3, "The run was stopped.");
    assert.match(await status(app), /Preparing environment\.\.\./);
    await app.screenshot("runtime-stopped");
    assert.deepEqual((await cellTexts(app)).slice(0, 3), ["7", "south,32", '{"webkit": false, "bridge": false, "key": false}']);

    await waitUntilRuntimeReady(app);
    await ask(app, "What is the last line now?");
    await waitForOutput(app, 4, "south,32");
  });

  test("Clear conversation starts a fresh runtime without the old files", async () => {
    await app.execute(`[...document.querySelectorAll("header button")].find((b) => b.textContent.trim() === "Clear conversation").click();`);
    await waitFor(async () => /Preparing environment\.\.\./.test(await status(app)), { what: "a fresh runtime to load" });
    await waitUntilRuntimeReady(app);
    await ask(app, "Which files are there?");
    await new Promise((resolve) => setTimeout(resolve, 3000));
    await app.screenshot("runtime-cleared");
    await waitForOutput(app, 0, "[]");
  });

  test("a 1 GB file is attached without copying it into memory and Python reads its ends", async () => {
    const big = path.join(dir, "big.csv");
    await writeBigCsv(big, GIGABYTE);
    const before = await webProcessRss(app);
    await typeInto(app, "input[type=file]", big);
    await waitFor(() => app.execute(`return document.querySelectorAll("[data-file-chip]").length === 1`), {
      what: "the file chip",
    });
    await ask(app, "What are the first and last lines?");
    await waitForOutput(app, 1, '"id,name,value | last,the end,42"');
    const grown = (await webProcessRss(app)) - before;
    console.log(`web process resident memory grew by ${(grown / 1024).toFixed(1)} MB attaching and reading a 1 GB CSV`);
    // A copy would be a gigabyte; the runtime's own growth (its code compiled further as Python
    // reads, its heap) has been seen at up to 140 MB.
    assert.ok(grown < 256 * 1024, `grew by ${grown} kB`);
    await app.screenshot("runtime-big-file");
  });
});

describe("a mirror serving a changed loader", () => {
  test("is refused: the status never reaches Ready and the failure is reported", async () => {
    const mirror = await startPyodideMirror({ alterLoader: true });
    const app = await launchApp({ env: { LUMERA_TEST_PYODIDE_URL: mirror.url, LUMERA_TEST_PYODIDE_PACKAGES: "none" } });
    try {
      // Four attempts 1000 ms apart, then the notification.
      await waitFor(async () => (await pageText(app)).includes("The Python environment could not be loaded."), {
        timeout: 60000,
        what: "the failure notification",
      });
      const text = await pageText(app);
      assert.ok(text.includes("The runtime's loader does not match its pinned digest."), text);
      assert.ok(text.includes("Preparing environment..."), "the status keeps its loading form");
      assert.ok(!/\bReady\b/.test(text));
      await pause(1000); // the warning slides in
      await app.screenshot("runtime-altered-loader");
    } finally {
      await app.quit().catch(() => {});
      await app.cleanup();
      mirror.child.kill();
    }
  });
});

describe("a mirror that cannot be reached at first", () => {
  test("fails the whole series with a reason; Retry loads once it is up", async () => {
    // The mirror's address, with nothing serving there until the first series has failed.
    let mirror = await startPyodideMirror();
    const { url } = mirror;
    mirror.child.kill();
    mirror = undefined;
    const app = await launchApp({ env: { LUMERA_TEST_PYODIDE_URL: url, LUMERA_TEST_PYODIDE_PACKAGES: "none" } });
    try {
      await waitFor(async () => (await pageText(app)).includes("The Python environment could not be loaded."), {
        timeout: 60000,
        what: "the failure notification",
      });
      await app.screenshot("runtime-load-failed");
      mirror = await startPyodideMirror({ port: new URL(url).port });
      await app.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Retry").click();`);
      await waitUntilRuntimeReady(app);
      await waitFor(async () => !(await pageText(app)).includes("The Python environment could not be loaded."), {
        what: "the warning to go",
      });
      await app.screenshot("runtime-retried");
    } finally {
      await app.quit().catch(() => {});
      await app.cleanup();
      mirror?.child.kill();
    }
  });
});
