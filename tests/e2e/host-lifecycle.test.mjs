// Starting and ending the app: exit status 0 at once on close, even with a model request in
// flight; one clear line and a failure status when it cannot start.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { createServer } from "node:http";
import { test } from "node:test";
import { launchApp, makeDataHome, waitFor } from "./lib/app.mjs";

test("closing the window while a model request hangs exits at once with status 0", async () => {
  const hung = [];
  const server = createServer((request) => hung.push(request)); // never answers
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}/v1`;
  const app = await launchApp({ env: { OPENAI_BASE_URL: base } });
  try {
    await app.execute(`window.__lumera.invoke("ask_openai",
      { apiKeyOrPort: "sk-test", question: "q", csvData: "{}", messages: "[]" }); return null;`);
    await waitFor(() => hung.length === 1, { what: "the request to reach the service" });
    await app.screenshot("host-closing-with-request");
    const started = Date.now();
    assert.equal(await app.quit(), 0);
    assert.ok(Date.now() - started < 5000, `took ${Date.now() - started} ms`);
  } finally {
    hung.forEach((request) => request.socket.destroy());
    server.close();
    await app.cleanup();
  }
});

test("local storage survives a restart on the same data home; test builds expose the runtime address", async () => {
  const dataHome = await makeDataHome();
  const first = await launchApp({ dataHome });
  await first.execute("localStorage.setItem('lumera-e2e', 'kept'); return null;");
  assert.equal(await first.quit(), 0);
  await first.cleanup({ keepDataHome: true });

  const runtimeUrl = 'http://127.0.0.1:9/"quoted"';
  const second = await launchApp({ dataHome, env: { LUMERA_TEST_RUNTIME_URL: runtimeUrl } });
  try {
    await second.screenshot("host-restarted");
    assert.equal(await second.execute("return localStorage.getItem('lumera-e2e')"), "kept");
    assert.equal(await second.execute("return window.__lumeraTestRuntimeUrl"), runtimeUrl);
  } finally {
    await second.quit();
    await second.cleanup();
  }
});

test("without a display the app says why it failed and exits non-zero", async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const binary = process.env.LUMERA_BINARY;
  const result = await new Promise((resolve) =>
    execFile(binary, [], { env }, (error, stdout, stderr) => resolve({ code: error?.code ?? 0, stderr })),
  );
  assert.notEqual(result.code, 0);
  const lines = result.stderr.split("\n").filter(Boolean);
  assert.equal(lines.length, 1, result.stderr);
  assert.match(lines[0], /^Running the application failed: cannot open a display/);
});
