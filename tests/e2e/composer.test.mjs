// The road of one question in the real app: a CSV attached through the file chooser, a
// question typed into the composer, the request a fake Ollama server receives, and the
// messages and notifications the page shows.

import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, waitFor } from "./lib/app.mjs";
import {
  attachInPage,
  element,
  ELEMENT,
  pageText,
  startFakeModelServer,
  startRuntimeStandin,
  typeInto,
  useOllama,
  withApp,
} from "./lib/helpers.mjs";

const ENTER = "\uE007";
const CODE = "answer = 6 * 7";
const CSV = "region,sales\nnorth,10\nsouth,32\n";

async function hover(app, css) {
  const origin = { [ELEMENT]: await element(app, css) };
  await app.session.command("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", duration: 0, origin, x: 0, y: 0 }] }],
  });
}

const chips = (app) =>
  app.execute(`return [...document.querySelectorAll("[data-file-chip]")].map((chip) =>
    [...chip.querySelectorAll("p")].map((p) => p.textContent))`);

async function waitForText(app, text, what) {
  return waitFor(async () => (await pageText(app)).includes(text), { timeout: 30000, what });
}

const parsedRequest = (request) => JSON.parse(request.body);

describe("question composer", () => {
  let dir;
  let csvPath;
  const helpers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-composer-"));
    csvPath = path.join(dir, "sales.csv");
    await writeFile(csvPath, CSV);
  });

  after(async () => {
    for (const helper of helpers) helper.kill();
    await rm(dir, { recursive: true, force: true });
  });

  test("a chosen .csv gets its type from the system; its chip goes from the hover button", async () => {
    await withApp({}, async (app) => {
      await typeInto(app, "input[type=file]", csvPath);
      await waitFor(async () => (await chips(app)).length === 1, { what: "the chip" });
      // The web view takes the type from the system's MIME database, as a browser would.
      assert.deepEqual(await chips(app), [["sales.csv", "text/csv"]]);
      await hover(app, "#question-textarea");
      assert.equal(await app.execute(`return !!document.querySelector("button[aria-label='Remove file']")`), false);
      await hover(app, "[data-file-chip]");
      await app.screenshot("composer-chip-hovered");
      await app.session.command("POST", `/element/${await element(app, "button[aria-label='Remove file']")}/click`, {});
      assert.deepEqual(await chips(app), []);
    });
  });

  test("while the runtime loads, a question without files reaches the service and its answer waits for the runtime", async () => {
    const server = await startFakeModelServer(dir, ["--ollama-code", CODE]);
    helpers.push(server.child);
    // A distribution nobody answers at: the shipped core is not used then, so loading fails.
    await withApp({ LUMERA_TEST_PYODIDE_URL: "http://127.0.0.1:9/" }, async (app) => {
      await useOllama(app, server.address);
      await typeInto(app, "#question-textarea", `How many rows?${ENTER}`);
      const [request] = await waitFor(async () => {
        const requests = await server.requests();
        return requests.length ? requests : false;
      }, { what: "the request" });
      assert.equal(request.path, "/api/chat");
      const { messages } = parsedRequest(request);
      assert.equal(messages[0].role, "system");
      assert.ok(messages[0].content.endsWith('\n"{}"'), messages[0].content.slice(-40));
      assert.deepEqual(messages.slice(1), [{ role: "user", content: "How many rows?" }]);

      // The runtime never loads here: the answer's cell says so once loading has failed.
      await waitForText(app, "Error: the Python environment failed to load", "the assistant message");
      assert.ok((await pageText(app)).includes(CODE));
      assert.equal(await app.execute(`return document.getElementById("question-textarea").value`), "");
      await app.screenshot("composer-answer-without-runtime");

      // The next question carries the first exchange as its conversation.
      await typeInto(app, "#question-textarea", `And now?${ENTER}`);
      const second = await waitFor(async () => (await server.requests())[1], { what: "the second request" });
      assert.deepEqual(parsedRequest(second).messages.slice(1), [
        { role: "user", content: "How many rows?" },
        { role: "assistant", content: CODE },
        { role: "user", content: "And now?" },
      ]);
    });
  });

  test("a service failure shows the notification and keeps the user message", async () => {
    const script = path.join(dir, "fail.json");
    await writeFile(script, JSON.stringify([{ status: 500, body: "overloaded" }]));
    const server = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(server.child);
    await withApp({}, async (app) => {
      await useOllama(app, server.address);
      await typeInto(app, "#question-textarea", `Plot the sales${ENTER}`);
      // Read while it shows: the notification closes by itself after a few seconds.
      const title = await waitFor(
        async () => (await pageText(app)).split("\n").find((line) => line.startsWith("Error with request: ")),
        { timeout: 30000, what: "the notification" },
      );
      await app.screenshot("composer-service-failure");
      assert.match(title, /^Error with request: .+\.$/);
      assert.ok((await pageText(app)).includes("Plot the sales"), "the user message stays");
      assert.equal((await server.requests()).length, 1);
    });
  });

  test("a question with a file while the runtime loads fails before the service", async () => {
    const server = await startFakeModelServer(dir, ["--ollama-code", CODE]);
    helpers.push(server.child);
    await withApp({}, async (app) => {
      await useOllama(app, server.address);
      await attachInPage(app, "sales.csv", CSV);
      await typeInto(app, "#question-textarea", `Which region sold most?${ENTER}`);
      // Loading may already have failed (there is no network here); either way nothing is sent.
      await waitFor(async () => /Error with request: the Python environment (is still loading|failed to load)/.test(await pageText(app)), {
        timeout: 30000,
        what: "the notification",
      });
      await app.screenshot("composer-runtime-missing");
      assert.deepEqual(await server.requests(), []);
      assert.deepEqual(await chips(app), []);
      assert.ok((await pageText(app)).includes("Which region sold most?"), "the user message stays");
    });
  });

  test("the preview shows UTF-16 and windows-1252 files in their own letters, codes as written", async () => {
    const server = await startFakeModelServer(dir, ["--ollama-code", CODE]);
    helpers.push(server.child);
    await withApp({}, async (app) => {
      await useOllama(app, server.address);
      await app.execute(
        `const utf16 = new Uint8Array(arguments[0].length * 2 + 2);
         [...("\\uFEFF" + arguments[0])].forEach((c, i) => new DataView(utf16.buffer).setUint16(i * 2, c.charCodeAt(0), true));
         const files = new DataTransfer();
         files.items.add(new File([utf16], "utf16.csv", { type: "text/csv" }));
         files.items.add(new File([new Uint8Array(arguments[1])], "latin1.csv", { type: "text/csv" }));
         const input = document.querySelector("input[type=file]");
         input.files = files.files;
         input.dispatchEvent(new Event("change", { bubbles: true }));`,
        "city,code\nZürich,0B1\n",
        [...Buffer.from("city,code\nM\xFCnchen,#N/A\n", "latin1")],
      );
      await typeInto(app, "#question-textarea", `Compare the cities${ENTER}`);
      // The grids draw on a canvas; the table inside it is what assistive technology reads.
      const grids = await waitFor(async () => {
        const cells = await app.execute(
          `return [...document.querySelectorAll("canvas table")].map((table) =>
             [...table.querySelectorAll("td")].map((cell) => cell.textContent))`,
        );
        return cells.length === 2 && cells.every((grid) => grid.length > 0) ? cells : false;
      }, { timeout: 30000, what: "the two previews" });
      await app.screenshot("composer-preview-encodings");
      // The first row is drawn as the column titles; the cells hold the rest.
      assert.deepEqual(grids, [["Zürich", "0B1"], ["München", "#N/A"]]);
    });
  });

  test("with the runtime stand-in, the file's summary travels to the service and the answer runs", async () => {
    const standin = await startRuntimeStandin();
    helpers.push(standin.child);
    const server = await startFakeModelServer(dir, ["--ollama-code", CODE]);
    helpers.push(server.child);
    await withApp({ LUMERA_TEST_RUNTIME_URL: standin.url }, async (app) => {
      await useOllama(app, server.address);
      await waitFor(async () => !(await pageText(app)).includes("Preparing environment..."), {
        timeout: 20000,
        what: "the runtime stand-in",
      });

      await attachInPage(app, "sales.csv", CSV);
      await typeInto(app, "#question-textarea", `What is the answer?${ENTER}`);
      const [request] = await waitFor(async () => {
        const requests = await server.requests();
        return requests.length ? requests : false;
      }, { timeout: 30000, what: "the request" });
      const { messages } = parsedRequest(request);
      // The summaries map arrives quoted: its JSON text's quotes escaped, its line feed doubled.
      assert.match(
        messages[0].content,
        /\n"\{\\"sales\.csv\\":\\"region \(object\) - north, south\\\\nsales \(int64\) - min:10, max:32, mean:21\.00\\"\}"$/,
      );
      assert.deepEqual(messages.slice(1), [{ role: "user", content: "What is the answer?" }]);
      await waitFor(async () => (await pageText(app)).includes("42"), { timeout: 30000, what: "the run's output" });
      await app.screenshot("composer-answer-with-runtime");
    });
  });
});
