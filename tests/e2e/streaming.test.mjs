// Answers that stream in, in the real app: the code grows in a pending cell while the service
// writes it, and runs once the reply is complete; Stop waiting mid-stream closes the connection;
// a stream that falls silent ends with its failure text and runs nothing.

import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { pause, waitFor } from "./lib/app.mjs";
import {
  ask,
  pageHelpers,
  pageText,
  startFakeModelServer,
  startRuntimeStandin,
  useOllama,
  withApp,
} from "./lib/helpers.mjs";

const CODE = Array.from({ length: 12 }, (_, i) => `step_${i} = ${i} * 2`).join("\n") + "\nprint('ran', step_11)";

const squash = (text) => text.replace(/\s/g, "");

/** The pending cell's code, whether it can be edited, and whether the answer ran; null without one. */
const pending = (app) =>
  app.execute(`
    const cell = document.querySelector("[data-testid=pending-answer] .cm-content");
    return cell && {
      code: cell.innerText,
      editable: cell.getAttribute("contenteditable"),
      ran: document.body.innerText.includes("ran 22"),
    };`);
const pendingCode = async (app) => (await pending(app))?.code ?? null;

describe("answers streaming in", () => {
  let dir, standin;
  const servers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-streaming-"));
    standin = await startRuntimeStandin();
  });
  after(async () => {
    for (const server of servers) server.child.kill();
    standin?.child.kill();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  async function streaming(args) {
    const server = await startFakeModelServer(dir, args);
    servers.push(server);
    return server;
  }

  test("the code grows in a read-only pending cell, then runs once the reply is complete", async () => {
    const ollama = await streaming(["--ollama-code", CODE, "--stream", "24", "--interval", "0.6"]);
    await withApp({ LUMERA_TEST_RUNTIME_URL: standin.url }, async (app) => {
      await useOllama(app, ollama.address);
      await ask(app, "Grow?");
      const seen = new Set();
      let shot = false;
      await waitFor(async () => {
        const state = await pending(app);
        if (state?.code) {
          seen.add(state.code);
          // Decoded code, never JSON: always the beginning of the answer's code.
          assert.ok(squash(CODE).startsWith(squash(state.code)), state.code);
          assert.equal(state.editable, "false");
          assert.equal(state.ran, false, "nothing runs while the reply grows");
          if (!shot && seen.size >= 2) {
            shot = true;
            await app.screenshot("streaming-growing-cell");
          }
        }
        return (await pageText(app)).includes("ran 22");
      }, { timeout: 60000, interval: 50, what: "the answer's output" });
      assert.ok(seen.size >= 2, `the code grew visibly: ${seen.size} states`);
      assert.equal(await pendingCode(app), null);
      assert.equal((await pageText(app)).match(/ran 22/g).length, 1);
      assert.equal(await app.execute(`return document.querySelectorAll(".cm-editor").length`), 1);
      await app.screenshot("streaming-complete");
    });
  });

  test("Stop waiting mid-stream closes the connection and adds nothing", async () => {
    const ollama = await streaming(["--ollama-code", CODE, "--stream", "20", "--interval", "1"]);
    await withApp({}, async (app) => {
      await useOllama(app, ollama.address);
      await ask(app, "Slow?");
      await waitFor(async () => ((await pendingCode(app)) ?? "").length > 0, { timeout: 30000, what: "the growing code" });
      await app.execute(`${pageHelpers} byName("Stop waiting").click();`);
      await waitFor(async () => (await ollama.closed()).length > 0, { timeout: 10000, what: "the closed connection" });
      assert.equal(await pendingCode(app), null);
      assert.equal(await app.execute(`return document.querySelectorAll(".cm-editor").length`), 0);
      assert.equal(await app.execute(`${pageHelpers} return !!byName("Send question")`), true);
    });
  });

  test("a stream that falls silent shows its failure, drops the pending cell and runs nothing", async () => {
    // The code so far would print if it ran; the reply never completes.
    const first = JSON.stringify({
      model: "llama3",
      created_at: "t",
      message: { role: "assistant", content: '{"code": "print(\'ran\', 22)' },
      done: false,
    });
    const script = path.join(dir, "silent.json");
    await writeFile(script, JSON.stringify([{
      headers: { "content-type": "application/x-ndjson" }, chunks_hex: [Buffer.from(`${first}\n`).toString("hex")], stall: 30,
    }]));
    const silent = await streaming(["--script", script]);
    await withApp({ LUMERA_TEST_RUNTIME_URL: standin.url, LUMERA_TEST_SILENCE_MS: "5000" }, async (app) => {
      await useOllama(app, silent.address);
      await ask(app, "Silent?");
      await waitFor(async () => ((await pendingCode(app)) ?? "").trim() === "print('ran', 22)", {
        timeout: 30000,
        what: "the code so far",
      });
      const notice = "Error with request: The model sent nothing for 60 seconds.";
      // The notice stays for five seconds: looked for often.
      await waitFor(async () => (await pageText(app)).split("\n").includes(notice), {
        timeout: 30000,
        interval: 100,
        what: "the silence's failure",
      });
      await app.screenshot("streaming-silent-failure");
      assert.equal(await pendingCode(app), null);
      assert.equal(await app.execute(`return document.querySelectorAll(".cm-editor").length`), 0);
      // The composer is idle again: it sends, it no longer waits.
      assert.deepEqual(await app.execute(`${pageHelpers} return [!!byName("Send question"), !!byName("Stop waiting")]`), [true, false]);
      assert.ok((await pageText(app)).includes("Silent?"), "the question stays");
      await pause(1000);
      assert.ok(!(await pageText(app)).includes("ran 22"), "nothing ran");
      await waitFor(async () => (await silent.closed()).length > 0, { timeout: 10000, what: "the closed connection" });
    });
  });
});
