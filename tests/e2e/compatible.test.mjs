// The OpenAI-compatible server provider in the real app, against the fake server speaking the
// recorded reply shapes of llama.cpp's server, LM Studio and vLLM.

import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { pause, waitFor } from "./lib/app.mjs";
import { ask, pageHelpers, pageText, startFakeModelServer, startRuntimeStandin, withApp } from "./lib/helpers.mjs";

const CODE = "import pandas as pd\nanswer = 6 * 7\nprint('the answer is', answer)";

/** Chooses the compatible server in the page storage and reloads, as a saved setting would. */
async function useServer(app, address, model = "local-model") {
  await app.execute(
    `localStorage.setItem("modelProvider", "compatible"); localStorage.setItem("compatibleAddress", arguments[0]);
     localStorage.setItem("compatibleModel", arguments[1]); localStorage.setItem("reviewBeforeSending", "false");
     location.reload();`,
    address,
    model,
  );
  await pause(500);
  await app.waitUntilReady();
  await waitFor(() => app.execute(`return !!document.getElementById("question-textarea")`), { what: "the composer" });
}

describe("an OpenAI-compatible server", () => {
  let dir, standin;
  const servers = [];
  const serve = async (args) => {
    const server = await startFakeModelServer(dir, args);
    servers.push(server);
    return server;
  };

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-compatible-"));
    standin = await startRuntimeStandin();
  });
  after(async () => {
    for (const server of servers) server.child.kill();
    standin?.child.kill();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  test("answers with each recorded reply shape, streamed, and the code runs", async () => {
    await withApp({ LUMERA_TEST_RUNTIME_URL: standin.url }, async (app) => {
      for (const shape of ["llamacpp", "lmstudio", "vllm"]) {
        const server = await serve(["--compatible-code", CODE, "--shape", shape, "--stream", "8", "--interval", "0.05"]);
        await useServer(app, `${server.address}/v1`);
        const header = await app.execute(`${pageHelpers} return byName("Settings").getAttribute("aria-label")`);
        assert.equal(header, "Settings: OpenAI-compatible · local-model");
        await ask(app, `Which answer (${shape})?`);
        await waitFor(async () => (await pageText(app)).includes("the answer is 42"), {
          timeout: 60000,
          what: `the ${shape} answer's output`,
        });
        const [request] = await server.requests();
        assert.equal(request.path, "/v1/chat/completions");
        assert.equal(JSON.parse(request.body).model, "local-model");
        await app.screenshot(`compatible-${shape}`);
      }
    });
  });

  test("the settings offer the server's fields and its models, and the review shows the address", async () => {
    const server = await serve(["--compatible-code", CODE, "--shape", "vllm", "--models", "qwen2.5-coder,llama-3.1"]);
    await withApp({}, async (app) => {
      await useServer(app, `${server.address}/v1`, "");
      await app.execute(`${pageHelpers} byName("Settings").click();`);
      await waitFor(() => app.execute(`return !!document.querySelector("#server-key input, input#server-key")`), {
        what: "the API key field",
      });
      const labels = await app.execute(`return [...document.querySelectorAll("label")].map((l) => l.textContent.trim())`);
      for (const label of ["Server address", "API key", "Model"]) assert.ok(labels.includes(label), labels.join("|"));
      const offered = await waitFor(async () => {
        const names = await app.execute(`return [...document.querySelectorAll("#server-models option")].map((o) => o.value)`);
        return names.length ? names : false;
      }, { timeout: 15000, what: "the model suggestions" });
      assert.deepEqual(offered, ["qwen2.5-coder", "llama-3.1"]);
      await app.screenshot("compatible-settings");
      const listed = (await server.requests()).find((request) => request.method === "GET");
      assert.equal(listed.path, "/v1/models");

      await app.execute(`${pageHelpers} byName("Cancel").click(); localStorage.setItem("reviewBeforeSending", "true"); location.reload();`);
      await pause(500);
      await app.waitUntilReady();
      await waitFor(() => app.execute(`return !!document.getElementById("question-textarea")`), { what: "the composer" });
      await ask(app, "Review me");
      await waitFor(async () => (await pageText(app)).includes(`${server.address}/v1/chat/completions`), {
        timeout: 15000,
        what: "the review with the address",
      });
      assert.ok((await pageText(app)).includes("OpenAI-compatible server"));
    });
  });
});
