// The runtime without the network: its core ships in the app, and what it downloads once is
// kept in the cache directory. The local mirror stands in for the network; stopping it is
// going offline.

import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { appendFile, mkdir, mkdtemp, readdir, readFile, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, makeCacheHome, makeDataHome, pause, waitFor } from "./lib/app.mjs";
import {
  ask,
  cellTexts,
  ollamaStep,
  pageHelpers,
  pageText,
  startFakeModelServer,
  startPyodideMirror,
  useOllama,
  waitUntilRuntimeReady,
} from "./lib/helpers.mjs";

const CORE = ["pyodide-lock.json", "pyodide.asm.js", "pyodide.asm.wasm", "pyodide.js", "python_stdlib.zip"];
const FAILED = "The Python environment could not be loaded.";
const DAMAGED = "The copy of python_stdlib.zip kept on this computer was damaged and could not be downloaded again.";

// The memory of a runtime that loaded the core, kept beside it under a name of its own.
const MEMORY = /^python-memory-[0-9a-f]{32}\.bin$/;

const keptDir = (cacheHome) => path.join(cacheHome, "com.lumera.ai", "python-runtime");

/** The kept files by their own names, each checked to be named by its bytes' digest. */
async function keptFiles(cacheHome) {
  const names = await readdir(keptDir(cacheHome)).catch(() => []);
  const files = {};
  // A file being written is hidden until it is whole.
  for (const name of names.filter((entry) => !entry.startsWith("."))) {
    // One replaced since the listing is gone.
    const bytes = await readFile(path.join(keptDir(cacheHome), name)).catch(() => undefined);
    if (!bytes) continue;
    assert.equal(createHash("sha256").update(bytes).digest("hex"), name.slice(0, 64), name);
    files[name.slice(65)] = name;
  }
  return files;
}

const noticeShown = (app) =>
  waitFor(async () => (await pageText(app)).includes(FAILED), { timeout: 90000, what: "the failure notification" });

describe("the core shipped in the app", () => {
  test("is served from the app origin with its types and the page's policy, and loads with no mirror", async () => {
    const app = await launchApp({ env: { LUMERA_TEST_PYODIDE_PACKAGES: "none" } });
    try {
      const wasm = await app.fetchPage("/pyodide/pyodide.asm.wasm");
      assert.equal(wasm.status, 200);
      assert.equal(wasm.type, "application/wasm");
      assert.match(wasm.csp, /^default-src 'none'/);
      const loader = await app.fetchPage("/pyodide/pyodide.js");
      assert.equal(loader.type, "text/javascript");
      assert.match(loader.csp, /connect-src 'self' blob: data:; worker-src 'none'$/);
      // Not a kept file: nothing is there, whatever the name asks for.
      assert.equal((await app.fetchPage(`/runtime-files/${"0".repeat(64)}-pyodide.js`)).status, 404);
      assert.equal((await app.fetchPage("/runtime-files/..%2f..%2fsettings")).status, 404);
      // A reply of the package index is asked for by its name alone, and checked like the rest.
      const reply = '{"releases": {}}';
      const digest = createHash("sha256").update(reply).digest("hex");
      const kept = path.join(keptDir(app.cacheHome), `${digest}-plotly.index.json`);
      await mkdir(keptDir(app.cacheHome), { recursive: true });
      await writeFile(kept, reply);
      const served = await app.fetchPage("/runtime-files/plotly.index.json");
      assert.deepEqual([served.status, served.type, served.body], [200, "application/json", reply]);
      await appendFile(kept, "x");
      assert.equal((await app.fetchPage("/runtime-files/plotly.index.json")).status, 410);
      assert.equal((await app.fetchPage("/runtime-files/plotly.index.json")).status, 404);

      await waitUntilRuntimeReady(app);
      await app.screenshot("offline-shipped-core");
      const copied = Object.keys(await keptFiles(app.cacheHome)).filter((name) => !MEMORY.test(name));
      assert.deepEqual(copied, [], "the shipped core is not copied into the cache");
    } finally {
      await app.quit().catch(() => {});
      await app.cleanup();
    }
  });
});

describe("the runtime's files kept on this computer", () => {
  let dir, dataHome, cacheHome, mirror, port, ollama;

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-offline-"));
    const script = path.join(dir, "answers.json");
    await writeFile(script, JSON.stringify([ollamaStep("print(2 + 3)")]));
    ollama = await startFakeModelServer(dir, ["--script", script]);
    dataHome = await makeDataHome();
    cacheHome = await makeCacheHome();
    mirror = await startPyodideMirror();
    port = new URL(mirror.url).port;
  });

  after(async () => {
    mirror?.child.kill();
    ollama?.child.kill();
    for (const folder of [dir, dataHome, cacheHome]) await rm(folder, { recursive: true, force: true });
  });

  const launch = () =>
    launchApp({ env: { LUMERA_TEST_PYODIDE_URL: mirror.url, LUMERA_TEST_PYODIDE_PACKAGES: "none" }, dataHome, cacheHome });

  async function withLaunch(body) {
    const app = await launch();
    try {
      await body(app);
    } finally {
      await app.quit().catch(() => {});
      await app.cleanup({ keepDataHome: true, keepCacheHome: true });
    }
  }

  test("the first start keeps every file it fetched, for the user alone", async () => {
    await withLaunch(async (app) => {
      await waitUntilRuntimeReady(app);
      // Kept after "Ready": keeping is not a condition of the start.
      await waitFor(async () => Object.keys(await keptFiles(cacheHome)).length === CORE.length + 1, {
        timeout: 60000,
        what: async () => `the core and its memory to be kept; kept: ${Object.keys(await keptFiles(cacheHome))}`,
      });
      const kept = Object.keys(await keptFiles(cacheHome)).sort();
      assert.deepEqual(kept.filter((name) => !MEMORY.test(name)), CORE);
      assert.equal(kept.filter((name) => MEMORY.test(name)).length, 1, kept.join(", "));
      assert.equal((await stat(keptDir(cacheHome))).mode & 0o777, 0o700);
    });
  });

  test("a later start with the mirror stopped is Ready and runs Python", async () => {
    mirror.child.kill();
    await withLaunch(async (app) => {
      await useOllama(app, ollama.address);
      await waitUntilRuntimeReady(app);
      await ask(app, "What is two plus three?");
      await waitFor(async () => (await cellTexts(app))[0] === "5", { timeout: 60000, what: "the answer's output" });
      await app.screenshot("offline-ready");
    });
  });

  test("kept memory that is damaged or cannot be restored costs only time: Ready offline, nothing named, made again", async () => {
    const memoryOf = async () => Object.entries(await keptFiles(cacheHome)).find(([name]) => MEMORY.test(name));
    const [name] = await memoryOf();
    const unusable = Buffer.from("not a runtime's memory");
    const cases = {
      "damaged on disk": (file) => appendFile(file, "x"),
      "whole, but not a snapshot": async (file) => {
        await rm(file);
        const digest = createHash("sha256").update(unusable).digest("hex");
        await writeFile(path.join(keptDir(cacheHome), `${digest}-${name}`), unusable);
      },
    };
    for (const [what, spoil] of Object.entries(cases)) {
      const [, stored] = await memoryOf();
      await spoil(path.join(keptDir(cacheHome), stored));
      await withLaunch(async (app) => {
        await waitUntilRuntimeReady(app);
        assert.ok(!(await pageText(app)).includes(FAILED), what);
        const remade = await waitFor(
          async () => {
            const kept = await memoryOf();
            // The unusable copy goes once the new one is in place.
            const size = kept && (await stat(path.join(keptDir(cacheHome), kept[1])).catch(() => undefined))?.size;
            return size > unusable.length && kept;
          },
          { timeout: 60000, what: `the memory made again after it was ${what}` },
        );
        assert.equal(remade[0], name, what);
      });
    }
  });

  test("a damaged kept file is named while offline, and Retry with the mirror back mends it", async () => {
    const stdlib = path.join(keptDir(cacheHome), (await keptFiles(cacheHome))["python_stdlib.zip"]);
    await appendFile(stdlib, "x");
    await withLaunch(async (app) => {
      await noticeShown(app);
      const text = await pageText(app);
      assert.ok(text.includes(DAMAGED), text);
      assert.equal((await keptFiles(cacheHome))["python_stdlib.zip"], undefined, "the damaged file is removed");
      await pause(1000); // the warning slides in
      await app.screenshot("offline-damaged");

      mirror = await startPyodideMirror({ port });
      await app.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Retry").click();`);
      await waitUntilRuntimeReady(app);
      await waitFor(async () => !(await pageText(app)).includes(FAILED), { what: "the warning to go" });
      await waitFor(async () => (await keptFiles(cacheHome))["python_stdlib.zip"], { what: "the file kept again" });
      await app.screenshot("offline-mended");
    });
  });

  test("the settings tell the kept files' size, and Remove removes them", async () => {
    await withLaunch(async (app) => {
      await waitUntilRuntimeReady(app);
      await app.execute(`${pageHelpers} byName("Settings").click();`);
      const line = await waitFor(
        async () => (await pageText(app)).match(/Python runtime files: (\d+) MB on this computer/),
        { what: "the runtime files line" },
      );
      assert.ok(Number(line[1]) >= 10, line[0]);
      await app.execute(`document.querySelector("section[aria-label=Privacy]").scrollIntoView({ block: "end" });`);
      await app.screenshot("offline-settings");
      await app.execute(`${pageHelpers} byName("Remove").click();`);
      await waitFor(async () => (await pageText(app)).includes("Python runtime files: 0 MB on this computer"), {
        what: "the line to read 0 MB",
      });
      assert.deepEqual(await keptFiles(cacheHome), {});
    });
  });
});
