// Better answers in the real app, against fake model servers: the chosen model in each
// service's request, the Ollama server's model list offered in the settings, failed code
// sent back to be fixed (by a press or by itself), and a slow question given up on.

import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { pause, waitFor } from "./lib/app.mjs";
import {
  ask,
  attachInPage,
  ollamaStep,
  pageHelpers,
  pageText,
  startFakeModelServer,
  startRuntimeStandin,
  withApp,
} from "./lib/helpers.mjs";

const FAILING_CODE = "import pandas as pd\ndf = pd.read_csv('sales.csv')\nprint(df['profit'].sum())";
const FIXED_CODE = "import pandas as pd\ndf = pd.read_csv('sales.csv')\ntotal = int(df['sales'].sum())";
const CSV = "region,sales\nnorth,10\nsouth,32\n";

const lastUser = (request) => JSON.parse(request.body).messages.at(-1);

/** Stores settings in the page storage and reloads, so the settings store starts from them. */
// The review before sending is off: these tests are about what comes back.
async function useSettings(app, entries) {
  await app.execute(
    `for (const [key, value] of Object.entries(arguments[0])) localStorage.setItem(key, value); location.reload();`,
    { reviewBeforeSending: "false", ...entries },
  );
  await pause(500);
  await app.waitUntilReady();
  await waitFor(() => app.execute(`return !!document.getElementById("question-textarea")`), { what: "the composer" });
}

async function requestsAtLeast(server, count, what) {
  return waitFor(async () => {
    const requests = await server.requests();
    return requests.length >= count ? requests : false;
  }, { timeout: 30000, what });
}

describe("better answers", () => {
  let dir;
  const helpers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-answers-"));
  });

  after(async () => {
    for (const helper of helpers) helper.kill();
    await rm(dir, { recursive: true, force: true });
  });

  async function server(steps) {
    const script = path.join(dir, `script-${helpers.length}.json`);
    await writeFile(script, JSON.stringify(steps));
    const started = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(started.child);
    return started;
  }

  async function withRuntime(body) {
    const standin = await startRuntimeStandin();
    helpers.push(standin.child);
    await withApp({ LUMERA_TEST_RUNTIME_URL: standin.url }, async (app) => {
      await waitFor(async () => !(await pageText(app)).includes("Preparing environment..."), {
        timeout: 30000,
        what: "the runtime stand-in",
      });
      await body(app);
    });
  }

  test("the chosen model is the request's model for both services; nothing stored keeps the defaults", async () => {
    const ollama = await server([ollamaStep("x = 1")]);
    const openai = await server([
      {
        status: 200,
        body: JSON.stringify({
          id: "c", object: "chat.completion", created: 1, model: "gpt-4.1",
          choices: [{ index: 0, finish_reason: "stop", message: { role: "assistant", content: null,
            function_call: { name: "get_python_code", arguments: JSON.stringify({ code: "x = 1" }) } } }],
        }),
      },
    ]);
    await withApp({ OPENAI_BASE_URL: `${openai.address}/v1` }, async (app) => {
      await useSettings(app, { modelProvider: "ollama", ollamaPort: ollama.address });
      await ask(app, "Default?");
      await requestsAtLeast(ollama, 1, "the default request");
      await useSettings(app, { ollamaModel: "qwen2.5-coder" });
      const label = await app.execute(`${pageHelpers} return byName("Settings").textContent.trim()`);
      assert.equal(label, "Ollama · qwen2.5-coder");
      await ask(app, "Chosen?");
      const requests = await requestsAtLeast(ollama, 2, "the second request");
      assert.deepEqual(requests.map((r) => JSON.parse(r.body).model), ["llama3", "qwen2.5-coder"]);
      await app.screenshot("answers-model-on-the-button");

      const common = { question: "q", csvData: "{}", messages: "[]", apiKeyOrPort: "sk-test" };
      assert.deepEqual(await app.invoke("ask_openai", common), { ok: "x = 1" });
      assert.deepEqual(await app.invoke("ask_openai", { ...common, model: "gpt-4.1" }), { ok: "x = 1" });
      const bodies = (await openai.requests()).map((r) => JSON.parse(r.body).model);
      assert.deepEqual(bodies, ["gpt-4o", "gpt-4.1"]);
      assert.deepEqual(await app.invoke("ask_openai", { ...common, model: 4 }), {
        err: "invalid args `model` for command `ask_openai`: invalid type: integer `4`, expected a string",
      });
    });
  });

  test("the settings offer the Ollama server's models, and stay free text when it cannot be reached", async () => {
    const tags = await server([
      { status: 200, body: JSON.stringify({ models: [{ name: "llama3:latest" }, { name: "qwen2.5-coder:7b" }] }) },
    ]);
    await withApp({}, async (app) => {
      await useSettings(app, { modelProvider: "ollama", ollamaPort: tags.address });
      await app.execute(`${pageHelpers} byName("Settings").click();`);
      const offered = () =>
        app.execute(`return [...(document.querySelector("#model")?.list?.options ?? [])].map((o) => o.value)`);
      await waitFor(async () => (await offered()).length === 2, { timeout: 20000, what: "the offered models" });
      assert.deepEqual(await offered(), ["llama3:latest", "qwen2.5-coder:7b"]);
      const [request] = await tags.requests();
      assert.deepEqual([request.method, request.path], ["GET", "/api/tags"]);
      await app.execute(`document.querySelector("#model").focus();`);
      await app.screenshot("answers-model-suggestions");

      // Another address, with nothing listening: no suggestions, and the field still takes text.
      await app.execute(`${pageHelpers} setField(document.querySelector("#api-key"), "http://127.0.0.1:9");`);
      await waitFor(async () => (await offered()).length === 0, { what: "the suggestions to go" });
      await pause(2500); // the list request, refused at once, has failed by now
      assert.deepEqual(await offered(), []);
      await app.execute(`${pageHelpers} setField(document.querySelector("#model"), "my-model");`);
      assert.equal(await app.execute(`return document.querySelector("#model").value`), "my-model");
    });
  });

  test("Ask to fix sends the error, not the data, and the fixed answer runs", async () => {
    const ollama = await server([ollamaStep(FAILING_CODE), ollamaStep(FIXED_CODE)]);
    await withRuntime(async (app) => {
      await useSettings(app, { modelProvider: "ollama", ollamaPort: ollama.address });
      await waitFor(async () => !(await pageText(app)).includes("Preparing environment..."), {
        timeout: 30000,
        what: "the runtime after the reload",
      });
      await attachInPage(app, "sales.csv", CSV);
      await ask(app, "Total profit?");
      await waitFor(() => app.execute(`return !!document.querySelector("[data-testid=run-error]")`), {
        timeout: 30000,
        what: "the error output",
      });
      // The traceback, folded under the error's last line, is what the fix question carries.
      const error = await app.execute(`return document.querySelector("[data-testid=run-error-traceback]").textContent`);
      assert.match(error, /KeyError: 'profit'$/);
      await app.screenshot("answers-error-with-ask-to-fix");

      await app.execute(`${pageHelpers} byName("Ask to fix").click();`);
      const requests = await requestsAtLeast(ollama, 2, "the fix request");
      const question = `The code above failed with this error:\n${error.split("\n").slice(-30).join("\n")}\nPlease fix the code.`;
      assert.deepEqual(lastUser(requests[1]), { role: "user", content: question });
      // The rows of the file stay home: only the summary travels, as with every question.
      assert.ok(!requests[1].body.includes("north,10") && !requests[1].body.includes("tableData"));
      await waitFor(async () => (await pageText(app)).includes("42"), { timeout: 30000, what: "the fixed answer's output" });
      assert.ok((await pageText(app)).includes("Please fix the code."), "the fix question shows as a user message");
      await app.screenshot("answers-fixed");
    });
  });

  test("automatic fixing tries once and stops at the second failure", async () => {
    const ollama = await server([ollamaStep("raise ValueError('still broken')")]);
    await withRuntime(async (app) => {
      await useSettings(app, { modelProvider: "ollama", ollamaPort: ollama.address, fixFailedCode: "true" });
      await waitFor(async () => !(await pageText(app)).includes("Preparing environment..."), {
        timeout: 30000,
        what: "the runtime after the reload",
      });
      await ask(app, "Try it");
      const requests = await requestsAtLeast(ollama, 2, "the automatic fix");
      assert.match(lastUser(requests[1]).content, /^The code above failed with this error:\n[\s\S]*ValueError: still broken\nPlease fix the code\.$/);
      await waitFor(
        () => app.execute(`return document.querySelectorAll("[data-testid=run-error]").length === 2`),
        { timeout: 30000, what: "both failed answers" },
      );
      await pause(3000);
      assert.equal((await ollama.requests()).length, 2);
      await app.screenshot("answers-automatic-fix-stopped");
    });
  });

  test("Stop waiting closes the service's connection, idles the composer at once and drops the answer", async () => {
    const ollama = await server([ollamaStep("late = 1", { delay: 8 })]);
    await withApp({}, async (app) => {
      await useSettings(app, { modelProvider: "ollama", ollamaPort: ollama.address });
      await ask(app, "Slow one?");
      await requestsAtLeast(ollama, 1, "the slow request");
      const hasButton = (name) => app.execute(`${pageHelpers} return !!byName(arguments[0])`, name);
      assert.equal(await hasButton("Stop waiting"), true);
      await app.screenshot("answers-stop-waiting");

      const pressed = Date.now();
      await app.execute(`${pageHelpers} byName("Stop waiting").click();`);
      await waitFor(() => hasButton("Send question"), { timeout: 1000, interval: 20, what: "the idle composer" });
      assert.ok(Date.now() - pressed < 1000);
      const [closed] = await waitFor(async () => {
        const seen = await ollama.closed();
        return seen.length ? seen : false;
      }, { timeout: 10000, what: "the closed connection" });
      assert.equal(closed.client_port, (await ollama.requests())[0].client_port);

      await pause(9000); // past the moment the answer would have come
      const text = await pageText(app);
      assert.ok(text.includes("Slow one?"), "the user message stays");
      assert.ok(!text.includes("late = 1") && !text.includes("Error with request"), text);
      assert.equal(await app.execute(`return document.querySelectorAll(".cm-editor").length`), 0);
      await app.screenshot("answers-after-stop");
    });
  });

  test("Clear conversation while a question waits: the late answer is nowhere and the composer is idle", async () => {
    const ollama = await server([ollamaStep("late = 2", { delay: 6 }), ollamaStep("fresh = 3")]);
    await withApp({}, async (app) => {
      await useSettings(app, { modelProvider: "ollama", ollamaPort: ollama.address });
      await ask(app, "Slow one?");
      await requestsAtLeast(ollama, 1, "the slow request");
      const hasButton = (name) => app.execute(`${pageHelpers} return !!byName(arguments[0])`, name);
      await waitFor(() => hasButton("Stop waiting"), { what: "the waiting composer" });

      await app.execute(`${pageHelpers} byName("Clear conversation").click();`);
      await waitFor(() => hasButton("Send question"), { timeout: 2000, interval: 20, what: "the idle composer" });
      await waitFor(async () => (await ollama.closed()).length > 0, { timeout: 10000, what: "the closed connection" });

      await pause(7000); // past the moment the answer would have come
      const text = await pageText(app);
      assert.ok(!text.includes("Slow one?") && !text.includes("late = 2"), text);
      assert.ok(!text.includes("The run was stopped") && !text.includes("Error with request"), text);
      assert.equal(await app.execute(`return document.querySelectorAll(".cm-editor").length`), 0);
      assert.equal(await hasButton("Send question"), true);

      // The new conversation starts from its own first question.
      await ask(app, "Fresh one?");
      const requests = await requestsAtLeast(ollama, 2, "the fresh request");
      assert.equal(JSON.parse(requests[1].body).messages.filter((m) => m.content.includes("Slow one?")).length, 0);
      await waitFor(async () => (await pageText(app)).includes("fresh = 3"), { timeout: 30000, what: "the answer" });
      await app.screenshot("answers-clear-while-waiting");
    });
  });
});
