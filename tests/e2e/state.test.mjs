// Page state in the real app: settings across a restart, the OpenAI key in the Secret
// Service (never in the page storage), the one-time move of an old page-storage key, and the
// Python runtime's loader when its distribution cannot be reached.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { launchApp, makeDataHome, repoRoot, waitFor } from "./lib/app.mjs";
import { clearStoredKey, pageHelpers as helpers } from "./lib/helpers.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function storedKey() {
  try {
    const { stdout } = await run("secret-tool", ["lookup", "account", "openai-api-key"], { timeout: 5000 });
    return stdout;
  } catch {
    return null; // secret-tool exits 1 when there is no entry
  }
}

async function saveSettings(app, provider, text) {
  await waitFor(() => app.execute(`${helpers} return !!byName("Settings")`), { what: "the header" });
  await app.execute(`${helpers} byName("Settings").click();`);
  await waitFor(() => app.execute(`return !!document.querySelector("[role=dialog] input[value=${provider}]")`), {
    what: "the settings dialog",
  });
  await app.execute(`document.querySelector("[role=dialog] input[value=${provider}]").click();`);
  await sleep(200);
  await app.execute(`${helpers}
    setField(document.querySelector("[role=dialog] input#api-key"), arguments[0]);
    [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "Save").click();`, text);
  await waitFor(() => app.execute(`return !document.querySelector("[role=dialog]")`), { what: "the dialog to close" });
}

const environmentStatus = (app) =>
  app.execute(`return [...document.querySelectorAll("header button")].map((b) => b.textContent.trim()).join(" | ")`);

const providerLabel = (app) => app.execute(`${helpers} return byName("Settings")?.textContent.trim()`);
const hasWarning = (app) =>
  app.execute(`${helpers} return !!byName("Settings")?.querySelector("[data-testid=provider-warning]")`);
const pageStorage = (app) => app.execute(`return JSON.stringify(Object.entries(localStorage))`);

describe("page state", () => {
  let app;
  let dataHome;

  before(async () => {
    await clearStoredKey();
    dataHome = await makeDataHome();
  });

  after(async () => {
    await app?.quit().catch(() => {});
    await app?.cleanup();
    await clearStoredKey();
  });

  async function restart() {
    if (app) {
      await app.quit();
      await app.cleanup({ keepDataHome: true });
    }
    app = await launchApp({ dataHome });
    await waitFor(() => providerLabel(app), { what: "the header" });
  }

  test("a key saved in the dialog is in the Secret Service, not the page storage, and back after a restart", async () => {
    await restart();
    const key = "sk-e2e-state-0123456789";
    await saveSettings(app, "openai", key);
    assert.equal(await waitFor(storedKey, { what: "the Secret Service entry", timeout: 30000, interval: 1000 }), key);
    assert.ok(!(await pageStorage(app)).includes(key));

    await restart();
    await waitFor(async () => !(await hasWarning(app)), { what: "the key to be read at start-up" });
    assert.equal(await providerLabel(app), "OpenAI · gpt-4o");
    assert.ok(!(await pageStorage(app)).includes(key));
  });

  test("a key left in the old page-storage entry moves to the Secret Service once", async () => {
    await clearStoredKey();
    await app.execute(`localStorage.setItem("openaiApiKey", "sk-e2e-legacy")`);
    await restart();
    assert.equal(await waitFor(storedKey, { what: "the moved key", timeout: 30000, interval: 1000 }), "sk-e2e-legacy");
    await waitFor(() => app.execute(`return localStorage.getItem("openaiApiKey") === null`), {
      what: "the old entry to be removed",
    });
    assert.equal(await hasWarning(app), false);
  });

  test("provider and Ollama address survive a restart", async () => {
    await saveSettings(app, "ollama", "http://127.0.0.1:5");
    await restart();
    assert.equal(await providerLabel(app), "Ollama · llama3");
    await app.execute(`${helpers} byName("Settings").click();`);
    const address = await waitFor(
      () => app.execute(`return document.querySelector("[role=dialog] input#api-key")?.value`),
      { what: "the dialog's address field" },
    );
    assert.equal(address, "http://127.0.0.1:5");
    await sleep(500);
    await app.screenshot("state-ollama-after-restart");
  });

  test("the environment stays preparing when the runtime's distribution cannot be reached", async () => {
    // No stand-in here: the real worker tries the public distribution, which this machine
    // cannot reach. Four attempts 1000 ms apart end well within this wait.
    await restart();
    await sleep(10000);
    assert.match(await environmentStatus(app), /Preparing environment\.\.\./);
    await app.screenshot("state-environment-preparing");
  });

  test("with the native runtime stand-in the environment becomes ready", async () => {
    const helper = spawn("/usr/bin/python3", [path.join(repoRoot, "tests/fakes/runtime-standin/server.py")], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    try {
      const url = await new Promise((resolve) => createInterface({ input: helper.stdout }).once("line", resolve));
      await app.quit();
      await app.cleanup({ keepDataHome: true });
      app = await launchApp({ dataHome, env: { LUMERA_TEST_RUNTIME_URL: url.trim() } });
      await waitFor(() => providerLabel(app), { what: "the header" });
      await waitFor(async () => /\bReady\b/.test(await environmentStatus(app)), { what: "the environment to be ready" });
      await app.screenshot("state-environment-ready");
    } finally {
      helper.kill();
    }
  });
});
