// The model commands through the real bridge against fake model servers on loopback.

import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, waitFor } from "./lib/app.mjs";
import { startFakeModelServer } from "./lib/helpers.mjs";

describe("model commands through the bridge", () => {
  let dir, ollama, openai, app;
  const code = "import pandas as pd\nprint('hi')";

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-gateway-e2e-"));
    ollama = await startFakeModelServer(dir, ["--ollama-code", code]);
    openai = await startFakeModelServer(dir, ["--openai-code", code]);
    app = await launchApp({ env: { OPENAI_BASE_URL: `${openai.address}/v1` } });
  });
  after(async () => {
    await app?.quit();
    await app?.cleanup();
    ollama?.child.kill();
    openai?.child.kill();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  test("ask_ollama answers with the code and sends the assembled conversation", async () => {
    const args = { question: "How many?", csvData: "{}", messages: "[]", apiKeyOrPort: ollama.address };
    assert.deepEqual(await app.invoke("ask_ollama", args), { ok: code });

    const [request] = await ollama.requests();
    assert.equal(request.method, "POST");
    assert.equal(request.path, "/api/chat");
    const body = JSON.parse(request.body);
    assert.deepEqual(Object.keys(body), ["model", "messages", "stream", "format"]);
    assert.equal(body.messages.length, 2);
    assert.equal(body.messages[0].role, "system");
    assert.ok(body.messages[0].content.endsWith('\n"{}"'));
    assert.deepEqual(body.messages[1], { role: "user", content: "How many?" });
    assert.match(await app.stdout(), /^The list of messages: "\[\]"$/m);
  });

  test("ask_openai sends the key as a bearer token and answers with the function's code", async () => {
    const args = { apiKeyOrPort: "sk-test", question: "q", csvData: "{}", messages: "[]" };
    assert.deepEqual(await app.invoke("ask_openai", args), { ok: code });
    const [request] = await openai.requests();
    assert.equal(request.path, "/v1/chat/completions");
    const auth = request.headers.find(([name]) => name.toLowerCase() === "authorization");
    assert.deepEqual(auth, ["authorization", "Bearer sk-test"]);
    assert.doesNotMatch(await app.stdout(), /sk-test/);
  });

  test("replies that are not valid UTF-8 fail their call and the app stays up", async () => {
    // Non-ASCII first character, a lone 0xFF byte, then a good reply.
    const script = path.join(dir, "broken-bodies.json");
    const good = JSON.stringify({
      model: "m", created_at: "t", message: { role: "assistant", content: JSON.stringify({ code: "print(3)" }) }, done: true,
    });
    await writeFile(script, JSON.stringify([
      { body_hex: Buffer.from("\u00a1Hola!").toString("hex") },
      { status: 500, body_hex: "ff" },
      { body: good },
    ]));
    const broken = await startFakeModelServer(dir, ["--script", script]);
    try {
      const args = { question: "q", csvData: "{}", messages: "[]", apiKeyOrPort: broken.address };
      const prefix = "Failed to parse response: error decoding response body: parse error at line 1, column 1: " +
        "syntax error while parsing value - invalid literal; last read: ";
      assert.deepEqual(await app.invoke("ask_ollama", args), { err: `${prefix}'\ufffd'` });
      assert.deepEqual(await app.invoke("ask_ollama", args), { err: `${prefix}'\ufffd'` });
      assert.deepEqual(await app.invoke("ask_ollama", args), { ok: "print(3)" });
      assert.equal(await app.execute("return document.readyState"), "complete");
      await app.screenshot("gateway-after-broken-replies");
    } finally {
      broken.child.kill();
    }
  });

  test("a server that is not there fails with the send prefix", async () => {
    const args = { question: "q", csvData: "{}", messages: "[]", apiKeyOrPort: "http://127.0.0.1:9" };
    const answer = await app.invoke("ask_ollama", args);
    assert.match(answer.err, /^Failed to send request: error sending request for url \(http:\/\/127\.0\.0\.1:9\/api\/chat\)/);
  });
});

describe("streamed replies through the bridge", () => {
  let dir, openai, app;
  const code = "import pandas as pd\nprint('h\u00e9')";
  const servers = [];
  const serve = async (args) => {
    const server = await startFakeModelServer(dir, args);
    servers.push(server);
    return server;
  };

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-stream-e2e-"));
    openai = await serve(["--openai-code", code, "--stream", "20", "--interval", "0.02"]);
    app = await launchApp({ env: { OPENAI_BASE_URL: `${openai.address}/v1`, LUMERA_TEST_SILENCE_MS: "1500" } });
  });
  after(async () => {
    await app?.quit();
    await app?.cleanup();
    for (const server of servers) server.child.kill();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  test("both services' streams give the code a whole reply would", async () => {
    const ollama = await serve(["--ollama-code", code, "--stream", "20", "--interval", "0.02"]);
    const ollamaArgs = { question: "q", csvData: "{}", messages: "[]", apiKeyOrPort: ollama.address };
    assert.deepEqual(await app.invoke("ask_ollama", ollamaArgs), { ok: code });
    assert.equal(JSON.parse((await ollama.requests())[0].body).stream, true);
    const openaiArgs = { apiKeyOrPort: "sk-test", question: "q", csvData: "{}", messages: "[]" };
    assert.deepEqual(await app.invoke("ask_openai", openaiArgs), { ok: code });
  });

  test("a stream that falls silent fails with its text and its connection is closed", async () => {
    const script = path.join(dir, "silent.json");
    const first = '{"model":"m","created_at":"t","message":{"role":"assistant","content":"{"},"done":false}\n';
    await writeFile(script, JSON.stringify([{
      headers: { "content-type": "application/x-ndjson" }, chunks_hex: [Buffer.from(first).toString("hex")], stall: 30,
    }]));
    const silent = await serve(["--script", script]);
    const args = { question: "q", csvData: "{}", messages: "[]", apiKeyOrPort: silent.address };
    assert.deepEqual(await app.invoke("ask_ollama", args), { err: "The model sent nothing for 60 seconds." });
    const [closed] = await waitFor(async () => {
      const seen = await silent.closed();
      return seen.length ? seen : false;
    }, { timeout: 10000, what: "the closed connection" });
    assert.equal(closed.client_port, (await silent.requests())[0].client_port);
  });

  test("cancelling mid-stream (20 s of pieces) closes the connection", async () => {
    const slow = await serve(["--ollama-code", code, "--stream", "20", "--interval", "1"]);
    const args = { question: "q", csvData: "{}", messages: "[]", apiKeyOrPort: slow.address, askId: "stream-1" };
    const answer = app.invoke("ask_ollama", args);
    await waitFor(async () => (await slow.requests()).length > 0, { timeout: 10000, what: "the request" });
    assert.deepEqual(await app.invoke("cancel_ask", { askId: "stream-1" }), { ok: null });
    assert.ok((await answer).err !== undefined);
    await waitFor(async () => (await slow.closed()).length > 0, { timeout: 10000, what: "the closed connection" });
  });
});
