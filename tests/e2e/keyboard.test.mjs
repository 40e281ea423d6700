// A whole conversation by keyboard alone in the real app, with WebDriver key presses: the
// question field comes before the conversation in Tab order, code editors are one stop until
// Enter starts editing, every answer's buttons work from the keyboard, Escape closes dialogs
// and menus and gives focus back to their opener, and focus always shows.
// Fake Ollama server, native runtime stand-in; saves land in LUMERA_TEST_SAVE_DIR.

import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, waitFor } from "./lib/app.mjs";
import { ollamaStep, startFakeModelServer, startRuntimeStandin, useOllama, waitUntilRuntimeReady } from "./lib/helpers.mjs";

// Each run of it shows another number.
const TABLE_CODE = 'import pandas as pd\nimport time\noutput = pd.DataFrame({"region": ["north"], "at": [time.time_ns()]})';
const CHART_CODE = 'import plotly.express as px\nfig = px.bar(x=["north", "south"], y=[10, 32], title="Sales")';
const ERROR_CODE = "raise ValueError('no profit column')";
const KEY = { Tab: "\uE004", Enter: "\uE007", Escape: "\uE00C", Shift: "\uE008", Space: " " };

// What has focus: a short name for it, whether it lies in the conversation, and whether it
// shows (its own ring, or the ring of the box around the question field).
const FOCUSED = `
  const el = document.activeElement;
  if (!el || el === document.body) return null;
  const style = getComputedStyle(el);
  const ringed = (s) => (s.outlineStyle !== "none" && parseFloat(s.outlineWidth) > 0) || s.boxShadow !== "none";
  const editor = el.closest(".cm-editor");
  const composer = el.closest("main > div:first-child > div");
  return {
    name: editor ? "editor" : el.id === "question-textarea" ? "question" : (el.getAttribute("aria-label") ?? el.textContent.trim()),
    inConversation: !!el.closest("main") && !composer,
    visible: ringed(style) || (editor ? ringed(getComputedStyle(editor)) : false) || (composer ? ringed(getComputedStyle(composer)) : false),
  };`;

describe("keyboard only", () => {
  let dir;
  let saved;
  let app;
  let ollama;
  const helpers = [];

  const focused = () => app.execute(FOCUSED);

  async function press(...keys) {
    const down = keys.map((value) => ({ type: "keyDown", value }));
    const up = keys.toReversed().map((value) => ({ type: "keyUp", value }));
    await app.session.command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions: [...down, ...up] }] });
  }

  async function type(text) {
    for (const character of text) await press(character);
  }

  /** Presses Tab (or Shift+Tab) until `name` has focus; fails where focus does not show on the way. */
  async function tabTo(name, { back = false, limit = 30 } = {}) {
    const path = [];
    for (let i = 0; i < limit; i++) {
      await (back ? press(KEY.Shift, KEY.Tab) : press(KEY.Tab));
      // The editor draws its ring once it has seen the focus.
      const now = await waitFor(async () => {
        const seen = await focused();
        return seen === null || seen.visible ? { seen } : false;
      }, { timeout: 3000, what: async () => `focus on "${(await focused()).name}" to show` }).then(({ seen }) => seen);
      if (now) path.push(now);
      if (now?.name === name) return path;
    }
    throw new Error(`Tab never reached "${name}": ${path.map((p) => p.name).join(", ")}`);
  }

  const cellCount = () => app.execute(`return document.querySelectorAll(".cm-editor").length`);
  const savedFile = (name) =>
    waitFor(() => stat(path.join(saved, name)).catch(() => false), { timeout: 30000, what: name });

  async function askByKeyboard(question, cells) {
    await app.execute(`document.activeElement?.blur()`);
    await tabTo("question");
    await type(question);
    await press(KEY.Enter);
    await waitFor(async () => (await cellCount()) === cells, { timeout: 30000, what: `the answer to "${question}"` });
  }

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-keyboard-"));
    saved = path.join(dir, "saved");
    await mkdir(saved);
    const script = path.join(dir, "answers.json");
    await writeFile(script, JSON.stringify([TABLE_CODE, CHART_CODE, ERROR_CODE, "fixed = 1"].map((c) => ollamaStep(c))));
    const standin = await startRuntimeStandin();
    ollama = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(standin.child, ollama.child);
    app = await launchApp({ env: { LUMERA_TEST_RUNTIME_URL: standin.url, LUMERA_TEST_SAVE_DIR: saved } });
    await useOllama(app, ollama.address);
    await waitUntilRuntimeReady(app, 30000);
  });

  after(async () => {
    await app?.quit().catch(() => {});
    await app?.cleanup().catch(() => {});
    for (const child of helpers) child.kill();
    await rm(dir, { recursive: true, force: true });
  });

  test("a question sent with Enter; the field comes before the conversation in Tab order", async () => {
    await askByKeyboard("Show the sales", 1);
    await waitFor(() => app.execute(`return !!document.querySelector("table.dataframe")`), {
      timeout: 30000,
      what: "the table",
    });
    const announced = () => app.execute(`return document.querySelector("[role=status][aria-live=polite]").textContent`);
    await waitFor(async () => (await announced()) === "An answer arrived: a table.", {
      what: async () => `the announcement, not "${await announced()}"`,
    });
    await app.execute(`document.activeElement?.blur()`);
    const path = await tabTo("question");
    assert.deepEqual(path.filter((p) => p.inConversation), [], JSON.stringify(path));
    await app.screenshot("keyboard-question-focused");
  });

  test("Tab passes over the code editor; Enter edits it, Tab indents there, Escape leaves it", async () => {
    await tabTo("Run code");
    await app.screenshot("keyboard-run-code-focused");
    await tabTo("editor");
    await app.screenshot("keyboard-editor-focused");
    const code = () => app.execute(`return document.querySelector(".cm-content").cmTile.root.view.state.doc.toString()`);
    await press(KEY.Tab);
    assert.equal((await focused()).name, "Download CSV", "Tab moved on from the editor");
    await press(KEY.Shift, KEY.Tab);
    assert.equal((await focused()).name, "editor");
    await press(KEY.Enter);
    await press(KEY.Tab);
    assert.equal((await focused()).name, "editor", "Tab indents while editing");
    assert.equal(await code(), `    ${TABLE_CODE}`);
    await app.screenshot("keyboard-editor-editing");
    await press(KEY.Shift, KEY.Tab);
    assert.equal(await code(), TABLE_CODE);
    await press(KEY.Escape);
    assert.equal((await focused()).name, "editor", "Escape keeps focus on the editor");
    await press(KEY.Tab);
    assert.equal((await focused()).name, "Download CSV");
    await press(KEY.Space);
    await savedFile("table.csv");
  });

  test("Run code works from the keyboard", async () => {
    await tabTo("Run code", { back: true });
    const table = () => app.execute(`return document.querySelector("table.dataframe")?.innerText ?? ""`);
    const first = await table();
    await press(KEY.Enter);
    await waitFor(async () => (await table()) !== first, { timeout: 30000, what: "the cell's new output" });
  });

  test("the chart's Save as PNG and the error's Ask to fix work from the keyboard", async () => {
    await askByKeyboard("Plot the sales", 2);
    await waitFor(() => app.execute(`return !!document.querySelector(".js-plotly-plot .main-svg")`), {
      timeout: 60000,
      what: "the chart",
    });
    await tabTo("Save as PNG");
    await press(KEY.Enter);
    await savedFile("chart.png");

    await askByKeyboard("What is the profit?", 3);
    await waitFor(() => app.execute(`return !!document.querySelector("[data-testid=run-error]")`), {
      timeout: 30000,
      what: "the error",
    });
    await tabTo("Ask to fix");
    await app.screenshot("keyboard-ask-to-fix-focused");
    await press(KEY.Space);
    await waitFor(async () => (await cellCount()) === 4, { timeout: 30000, what: "the fixed answer" });
    assert.equal((await ollama.requests()).length, 4);
  });

  test("Escape closes each dialog and menu and gives focus back to its opener", async () => {
    for (const [opener, open] of [
      ["Settings: Ollama · llama3", `!!document.querySelector("#api-key")`],
      ["Export", `[...document.querySelectorAll("[role=menu]")].some((m) => getComputedStyle(m.parentElement).visibility === "visible")`],
      ["What was sent", `[...document.querySelectorAll("[role=dialog]")].some((d) => d.textContent.includes("What was sent"))`],
    ]) {
      await app.execute(`document.activeElement?.blur()`);
      // Focus goes on from where it last was, round the end of the page to the header.
      await tabTo(opener, { limit: 80 });
      await press(KEY.Enter);
      await waitFor(() => app.execute(`return ${open}`), { what: `what ${opener} opens` });
      if (opener !== "Export")
        await waitFor(() => app.execute(`return !!document.activeElement?.closest("[role=dialog]")`), {
          what: `focus inside what ${opener} opened`,
        });
      await app.screenshot(`keyboard-opened-${opener.split(":")[0].replaceAll(" ", "-")}`);
      await press(KEY.Escape);
      await waitFor(async () => !(await app.execute(`return ${open}`)), {
        timeout: 30000,
        what: `what ${opener} opened to close`,
      });
      await waitFor(async () => (await focused())?.name === opener, {
        what: async () => `focus back on ${opener}, not on ${JSON.stringify(await focused())}`,
      });
    }
  });
});
