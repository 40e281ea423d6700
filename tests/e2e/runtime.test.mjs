// The real Python runtime in the real engine: Pyodide from the local mirror, in the page's
// Worker, with its package step off (the package wheels cannot be fetched here), so the
// answers are pure Python run through the real wrapper. Answers that need real pandas or
// plotly run on the native stand-in instead (conversation.test.mjs).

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

const pageText = (app) => app.execute("return document.body.innerText");

// What each code cell's output area shows, in order.
const outputs = (app) =>
  app.execute(`
    return [...document.querySelectorAll(".cm-editor")].map(
      (editor) => editor.closest(".chakra-stack").lastElementChild.innerText.trim());`);

async function waitForOutput(app, index, expected) {
  return waitFor(async () => (await outputs(app))[index] === expected, {
    timeout: 60000,
    what: `cell ${index} to show ${JSON.stringify(expected)}; it shows ${JSON.stringify((await outputs(app))[index])}`,
  });
}

describe("the real runtime", () => {
  let dir;
  let app;
  const helpers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-runtime-"));
    const script = path.join(dir, "answers.json");
    await writeFile(script, JSON.stringify([ollamaStep("print(2 + 3)"), ollamaStep(READ_FILE), ollamaStep(GLOBALS)]));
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
      assert.ok(text.includes("Preparing environment..."), "the status keeps its loading form");
      assert.ok(!/\bReady\b/.test(text));
      await app.screenshot("runtime-altered-loader");
    } finally {
      await app.quit().catch(() => {});
      await app.cleanup();
      mirror.child.kill();
    }
  });
});
