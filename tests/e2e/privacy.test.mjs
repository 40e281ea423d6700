// What leaves the machine, in the real app: the "What will be sent" view before a question
// goes to a fake Ollama server (with the runtime stand-in making the summary), the same view
// afterwards, and the settings that govern both promises.

import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, waitFor } from "./lib/app.mjs";
import { attachInPage, pageHelpers, pageText, startFakeModelServer, startRuntimeStandin, typeInto } from "./lib/helpers.mjs";

const ENTER = "\uE007";
const CSV = "region,sales\nnorth,10\nsouth,32\n";
const SUMMARY = "region (object) - north, south\nsales (int64) - min:10, max:32, mean:21.00";

const dialogText = (app, title) =>
  app.execute(
    `const dialog = [...document.querySelectorAll("[role=dialog]")].find((d) => d.textContent.startsWith(arguments[0]));
     return dialog ? dialog.innerText : null;`,
    title,
  );
const press = (app, name) => app.execute(`${pageHelpers} byName(arguments[0]).click();`, name);

describe("what is sent", () => {
  let dir;
  let app;
  let server;
  const helpers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-privacy-"));
    const standin = await startRuntimeStandin();
    server = await startFakeModelServer(dir, ["--ollama-code", "answer = 6 * 7"]);
    helpers.push(standin.child, server.child);
    app = await launchApp({ env: { LUMERA_TEST_RUNTIME_URL: standin.url } });
    // A fresh install: only the provider is set, the review stays at its default.
    await app.execute(
      `localStorage.setItem("modelProvider", "ollama"); localStorage.setItem("ollamaPort", arguments[0]); location.reload();`,
      server.address,
    );
    await new Promise((resolve) => setTimeout(resolve, 500));
    await app.waitUntilReady();
    await waitFor(async () => (await pageText(app)).includes("Ready"), { timeout: 30000, what: "the runtime stand-in" });
  });

  after(async () => {
    await app?.quit().catch(() => {});
    await app?.cleanup().catch(() => {});
    for (const child of helpers) child.kill();
    await rm(dir, { recursive: true, force: true });
  });

  test("the first question shows what will be sent; Cancel sends nothing and keeps the composer", async () => {
    await attachInPage(app, "sales.csv", CSV);
    await typeInto(app, "#question-textarea", `Which region sold most?${ENTER}`);
    const shown = await waitFor(() => dialogText(app, "What will be sent"), { timeout: 30000, what: "the review" });
    await app.screenshot("privacy-what-will-be-sent");
    assert.ok(shown.includes(`Ollama, at ${server.address}/api/chat`), shown);
    assert.ok(shown.includes("Which region sold most?"));
    assert.ok(shown.includes(`sales.csv\n${SUMMARY}`), shown);
    assert.ok(shown.includes("No earlier messages go with it."));

    await press(app, "Cancel");
    await waitFor(async () => (await dialogText(app, "What will be sent")) === null, { what: "the review to close" });
    assert.deepEqual(await server.requests(), []);
    assert.equal(await app.execute(`return document.getElementById("question-textarea").value`), "Which region sold most?");
    assert.equal(await app.execute(`return document.querySelectorAll("[data-file-chip]").length`), 1);
    assert.ok(!(await pageText(app)).includes("What was sent"));
  });

  test("Send sends exactly what was shown, and the last question keeps the view", async () => {
    await typeInto(app, "#question-textarea", ENTER);
    await waitFor(() => dialogText(app, "What will be sent"), { timeout: 30000, what: "the review" });
    await press(app, "Send");
    const [request] = await waitFor(async () => {
      const requests = await server.requests();
      return requests.length ? requests : false;
    }, { timeout: 30000, what: "the request" });
    const { messages } = JSON.parse(request.body);
    assert.ok(messages[0].content.endsWith(JSON.stringify(JSON.stringify({ "sales.csv": SUMMARY }))), messages[0].content.slice(-120));
    assert.deepEqual(messages.slice(1), [{ role: "user", content: "Which region sold most?" }]);

    await waitFor(async () => (await pageText(app)).includes("What was sent"), { timeout: 30000, what: "the link" });
    await press(app, "What was sent");
    const again = await waitFor(() => dialogText(app, "What was sent"), { what: "the view afterwards" });
    await app.screenshot("privacy-what-was-sent");
    assert.ok(again.includes(`sales.csv\n${SUMMARY}`), again);
    await press(app, "Close");
  });

  test("the settings state both promises and keep the choices across a reload", async () => {
    await press(app, "Settings");
    await waitFor(() => dialogText(app, "Settings"), { what: "the settings" });
    await app.screenshot("privacy-settings");
    const text = await dialogText(app, "Settings");
    assert.ok(text.includes("Your data stays on this computer: models get only your question and column summaries."));
    assert.ok(text.includes("Code from answers runs without network access."));
    await app.execute(`document.getElementById("review-before-sending").click();`);
    await press(app, "Save");
    await app.execute("location.reload()");
    await new Promise((resolve) => setTimeout(resolve, 500));
    await app.waitUntilReady();
    assert.equal(await app.execute(`return localStorage.getItem("reviewBeforeSending")`), "false");
  });
});
