// Saved conversations in the real app (fake Ollama, native runtime stand-in): a conversation
// comes back after a restart as it was shown, with its file attached again; a moved file asks
// to be located; a kill between two answers loses at most the second; deleting leaves no
// bytes behind; and with keeping off nothing is written.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rename, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { launchApp, makeDataHome, pause, waitFor } from "./lib/app.mjs";
import {
  ask,
  dialogShown,
  cellTexts,
  attachInPage,
  ollamaStep,
  pageHelpers,
  pageText,
  startFakeModelServer,
  startRuntimeStandin,
  useOllama,
  waitUntilRuntimeReady,
} from "./lib/helpers.mjs";
import { blocking, describeViolations, scanPage } from "./lib/axe.mjs";
import { processesOf } from "./lib/processes.mjs";

const run = promisify(execFile);
const CSV = "region,total\nnorth,10\nsouth,32\n";
const TABLE_CODE = "import pandas as pd\ndf = pd.read_csv('sales.csv')\ndf";
const CHART_CODE =
  "import pandas as pd\nimport plotly.express as px\nfig = px.bar(pd.read_csv('sales.csv'), x='region', y='total')";
const EDIT = "\n# checked by hand";

const storeFile = (home) => path.join(home, "com.lumera.ai", "conversations.sqlite3");

/** The store as another reader sees it: each conversation with its records' keys. */
async function stored(home) {
  const { stdout } = await run("/usr/bin/python3", [
    "-c",
    `import json, sqlite3, sys, os
path = sys.argv[1]
if not os.path.exists(path):
    print("null"); sys.exit()
db = sqlite3.connect(path)
rows = db.execute("select id, title, questions from conversations order by updated desc").fetchall()
print(json.dumps([{"id": i, "title": t, "questions": q,
  "keys": [k for (k,) in db.execute("select key from records where conversation = ? order by key", (i,))]}
  for (i, t, q) in rows]))`,
    storeFile(home),
  ]);
  return JSON.parse(stdout);
}

/** The store's bytes, its write-ahead log's included. */
async function storeBytes(home) {
  const parts = await Promise.all(
    ["", "-wal"].map((suffix) => readFile(storeFile(home) + suffix).catch(() => Buffer.alloc(0))),
  );
  return Buffer.concat(parts);
}

async function assertAccessible(app) {
  const violations = blocking(await scanPage(app));
  assert.deepEqual(violations, [], describeViolations(violations));
}

const press = (app, name) => app.execute(`${pageHelpers} byName(arguments[0]).click();`, name);
const hasButton = (app, name) => app.execute(`${pageHelpers} return !!byName(arguments[0]);`, name);
const dialogsGone = (app) =>
  waitFor(() => app.execute(`return !document.querySelector("[role=dialog], [role=alertdialog]")`), {
    what: "the dialogs to close",
  });

/** Presses `name` once the button is there (a dialog may still be opening). */
async function pressWhenShown(app, name) {
  await waitFor(() => hasButton(app, name), { what: `the button ${name}` });
  await press(app, name);
}

/** What each answer's cell shows: its code and its output. */
const cells = (app) =>
  app.execute(`
    return [...document.querySelectorAll(".cm-content")].map((content) => {
      const area = content.closest(".chakra-stack").lastElementChild;
      return {
        code: content.cmTile.root.view.state.doc.toString(),
        table: area.querySelector("table")?.innerText ?? null,
        chart: !!area.querySelector(".js-plotly-plot .main-svg"),
        text: area.innerText.trim(),
      };
    });`);

const launch = (home, env) => launchApp({ env, dataHome: home });

describe("saved conversations", () => {
  let dir;
  let home;
  let standin;
  let ollama;
  let app;
  const helpers = [];
  let shownBefore;

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-saved-"));
    home = await makeDataHome();
    await writeFile(path.join(dir, "sales.csv"), CSV);
    const script = path.join(dir, "answers.json");
    await writeFile(script, JSON.stringify([ollamaStep(TABLE_CODE), ollamaStep(CHART_CODE), ollamaStep("answer = 1"), ollamaStep("answer = 2"), ollamaStep("answer = 3"), ollamaStep("answer = 4")]));
    standin = await startRuntimeStandin();
    ollama = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(standin.child, ollama.child);
  });

  after(async () => {
    await app?.quit().catch(() => {});
    await app?.cleanup().catch(() => {});
    for (const child of helpers) child.kill();
    await rm(home, { recursive: true, force: true });
    await rm(dir, { recursive: true, force: true });
  });

  // Under WebDriver the page gets files without the chooser: the host is told which paths the
  // user chose, and which one "Locate…" picks.
  const env = (extra = {}) => ({
    LUMERA_TEST_RUNTIME_URL: standin.url,
    LUMERA_TEST_CHOSEN_FILES: path.join(dir, "sales.csv"),
    ...extra,
  });
  const restart = async (extra) => {
    await app.quit();
    await app.cleanup({ keepDataHome: true });
    app = await launch(home, env(extra));
    await waitUntilRuntimeReady(app, 60000);
  };

  test("a conversation comes back after a restart as it was, its file attached again; Run all gives the same", async () => {
    app = await launch(home, env());
    await useOllama(app, ollama.address);
    await waitUntilRuntimeReady(app, 60000);
    await attachInPage(app, "sales.csv", CSV);
    await ask(app, "Show the sales table");
    await waitFor(async () => (await cells(app))[0]?.table, { timeout: 60000, what: "the table" });
    await ask(app, "Chart the sales");
    await waitFor(async () => (await cells(app))[1]?.chart, { timeout: 60000, what: "the chart" });
    await app.execute(
      `const view = document.querySelectorAll(".cm-content")[0].cmTile.root.view;
       view.dispatch({ changes: { from: view.state.doc.length, insert: arguments[0] } });`,
      EDIT,
    );
    // The edit is written once typing pauses.
    await waitFor(async () => (await stored(home))?.[0]?.keys.includes("edit:1"), { what: "the edit to be saved" });
    shownBefore = await cells(app);
    const saved = await stored(home);
    assert.equal(saved.length, 1);
    assert.equal(saved[0].title, "Show the sales table");
    assert.equal(saved[0].questions, 2);
    assert.ok(saved[0].keys.includes("file:sales.csv"), saved[0].keys.join());

    await restart();
    await waitFor(async () => (await cells(app)).length === 2 && (await cells(app))[1].chart, {
      timeout: 30000,
      what: "the conversation back",
    });
    assert.deepEqual(await cells(app), shownBefore);
    assert.ok((await pageText(app)).includes("Show the sales table"));
    // The file is attached again: no chip says otherwise, and the code reads it.
    await waitFor(() => app.execute(`return !document.querySelector("[data-saved-file]")`), { what: "the file attached" });
    await app.screenshot("saved-conversation-reopened");

    await app.execute(`document.querySelectorAll("button[aria-label='Run code']").forEach((b) => b.setAttribute("data-before", "1"));`);
    await press(app, "Run all");
    await waitFor(async () => (await hasButton(app, "Run all")) && !(await app.execute(`return !!document.querySelector("button[aria-label='Stop']")`)), { timeout: 60000, what: "Run all to end" });
    await waitFor(async () => (await cells(app))[1].chart, { timeout: 30000, what: "the chart drawn again" });
    assert.deepEqual(await cells(app), shownBefore);
    await app.screenshot("saved-conversation-run-all");
  });

  test("a moved file is shown as missing with Locate…, and locating it attaches it", async () => {
    await rename(path.join(dir, "sales.csv"), path.join(dir, "moved.csv"));
    await restart({ LUMERA_TEST_LOCATE_FILE: path.join(dir, "moved.csv") });
    await waitFor(() => app.execute(`return document.querySelector("[data-saved-file]")?.dataset.savedFile`), {
      what: "the file's chip",
    });
    assert.equal(await app.execute(`return document.querySelector("[data-saved-file]").dataset.savedFile`), "missing");
    assert.ok(await hasButton(app, "Locate sales.csv"));
    await app.screenshot("saved-conversation-locate");
    await assertAccessible(app);
    await press(app, "Locate sales.csv");
    await waitFor(() => app.execute(`return !document.querySelector("[data-saved-file]")`), { what: "the file attached" });
  });

  test("a kill between two answers loses at most the second", async () => {
    await press(app, "Conversations");
    await pressWhenShown(app, "New conversation");
    await dialogsGone(app);
    await waitFor(async () => (await cells(app)).length === 0, { what: "an empty conversation" });
    await ask(app, "First of two");
    await waitFor(async () => (await stored(home))?.some((c) => c.keys.includes("output:1") && c.title === "First of two"), {
      timeout: 60000,
      what: "the first answer saved",
    });
    const { app: pid } = await processesOf(app);
    process.kill(pid, "SIGKILL");
    await app.session.delete().catch(() => {});
    app.ended = true;
    await app.cleanup({ keepDataHome: true });
    app = await launch(home, env());
    await waitFor(async () => (await pageText(app)).includes("First of two"), { what: "the first question back" });
    const saved = await stored(home);
    assert.equal(saved[0].title, "First of two");
    assert.deepEqual(saved[0].keys.filter((k) => k.startsWith("message")), ["message:0", "message:1"]);
  });

  test("Delete and Delete all saved conversations leave nothing behind", async () => {
    const before = await stored(home);
    assert.ok(before.length >= 2);
    await press(app, "Conversations");
    await waitFor(() => app.execute(`return document.querySelectorAll("[data-conversation-entry]").length`), { what: "the list" });
    await dialogShown(app);
    await app.screenshot("saved-conversations-list");
    await assertAccessible(app);
    await app.execute(`document.querySelector("[data-conversation-entry] button:last-child").click();`);
    await dialogShown(app, "alertdialog");
    await app.screenshot("saved-conversations-delete");
    await assertAccessible(app);
    await app.execute(`[...document.querySelectorAll("[role=alertdialog] button")].find((b) => b.textContent === "Delete").click();`);
    await waitFor(async () => (await stored(home)).length === before.length - 1, { what: "one conversation deleted" });
    assert.ok(!(await storeBytes(home)).includes(before[0].title), "the deleted title is gone from the store's bytes");

    await app.execute(`document.querySelector("[role=dialog] button[aria-label='Close']").click();`);
    await dialogsGone(app);
    await press(app, "Settings");
    await waitFor(() => app.execute(`return !!document.getElementById("keep-conversations")`), { what: "the settings" });
    await app.execute(`document.getElementById("keep-conversations").click();`);
    await waitFor(() => hasButton(app, "Delete all saved conversations"), { what: "the delete-all button" });
    await app.execute(`${pageHelpers} byName("Delete all saved conversations").scrollIntoView({ block: "center" });`);
    await dialogShown(app);
    await app.screenshot("saved-conversations-privacy-off");
    await press(app, "Delete all saved conversations");
    await waitFor(() => app.execute(`return !!document.querySelector("[role=alertdialog]")`), { what: "the confirmation" });
    await app.execute(`[...document.querySelectorAll("[role=alertdialog] button")].find((b) => b.textContent === "Delete all").click();`);
    await waitFor(async () => (await stored(home)).length === 0, { what: "everything deleted" });
    const bytes = await storeBytes(home);
    for (const { title } of before) assert.ok(!bytes.includes(title), `"${title}" is gone from the store's bytes`);
    await press(app, "Save");
    await dialogsGone(app);
  });

  test("with Keep conversations off, nothing is written", async () => {
    await ask(app, "Not to be kept");
    await waitFor(async () => (await cells(app)).length > 0, { timeout: 60000, what: "the answer" });
    await pause(1500);
    assert.deepEqual(await stored(home), []);
    assert.ok(!(await storeBytes(home)).includes("Not to be kept"));
    assert.equal(await hasButton(app, "Conversations"), false);
  });
});
