// The page's web process can die (an answer that eats memory takes it down: the runtime lives
// in it). Killing it must bring the page back with a notice that says so, and a question
// asked afterwards gets its answer; the app itself never exits for it. WebKit's driver ends
// its session when the page's process dies, so the page is watched through its accessible
// tree and driven with X key events from then on.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdtemp, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { launchApp, repoRoot, waitFor } from "./lib/app.mjs";
import { ask, cellTexts, ollamaStep, startFakeModelServer, startRuntimeStandin, useOllama } from "./lib/helpers.mjs";
import { isWebProcess, processesOf } from "./lib/processes.mjs";

const run = promisify(execFile);

/** Resolves with the wall-clock time at which the app's accessible tree first shows `text`. */
function accessibleText(text, seconds) {
  const child = spawn("/usr/bin/python3", [path.join(repoRoot, "tests/e2e/lib/accessible-text.py"), "lumera", text, `${seconds}`], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  let out = "";
  child.stdout.on("data", (chunk) => (out += chunk));
  return new Promise((resolve) => child.on("exit", (code) => resolve(code === 0 ? Number(out.trim()) : null)));
}

describe("a stopped web process", () => {
  let dir;
  let app;
  let pids;
  const helpers = [];
  const marker = () => path.join(dir, "answered-after");

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-web-process-"));
    const script = path.join(dir, "answers.json");
    const after = `open(${JSON.stringify(marker())}, "w").write("after")`;
    await writeFile(script, JSON.stringify(['print("before", 6 * 7)', after].map((code) => ollamaStep(code))));
    const standin = await startRuntimeStandin();
    const ollama = await startFakeModelServer(dir, ["--script", script]);
    helpers.push(standin.child, ollama.child);
    app = await launchApp({ env: { LUMERA_TEST_RUNTIME_URL: standin.url } });
    await useOllama(app, ollama.address);
  });

  after(async () => {
    await app?.quit().catch(() => {});
    // Without its driver session the app is not closed for us.
    if (pids?.app && (await app.exitStatus()) === null) process.kill(pids.app, "SIGTERM");
    await app?.cleanup().catch(() => {});
    for (const child of helpers) child.kill();
    await rm(dir, { recursive: true, force: true });
  });

  test("comes back within 5 s saying so, and the page answers again", async () => {
    await waitFor(async () => (await app.execute("return document.body.innerText")).includes("Ready"), {
      timeout: 60000,
      what: "the runtime",
    });
    await ask(app, "Before");
    await waitFor(async () => (await cellTexts(app)).some((cell) => cell.includes("before 42")), { timeout: 60000, what: "the first answer" });

    const { app: appPid, processes } = await processesOf(app);
    pids = { app: appPid, web: processes.filter(isWebProcess).map((row) => row.pid) };
    assert.ok(pids.web.length > 0, "the app's web process");
    const notice = accessibleText("The page stopped unexpectedly", 60);
    // Watching starts before the kill, so the watcher's own start-up is not counted.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const killedAt = Date.now();
    for (const pid of pids.web) process.kill(pid, "SIGKILL");
    const shownAt = await notice;
    assert.ok(shownAt !== null, "the notice shows");
    assert.ok(await accessibleText("Its process crashed", 10), "the engine's reason");

    // The composer has the focus after a load; a question typed there gets its answer.
    const [window] = (await run("xdotool", ["search", "--onlyvisible", "--name", "^Lumera$"])).stdout.split("\n");
    await run("xdotool", ["windowfocus", "--sync", window]);
    await run("xdotool", ["type", "--delay", "20", "After"]);
    await run("xdotool", ["key", "--clearmodifiers", "Return"]);
    await waitFor(() => stat(marker()).then(() => true, () => false), { timeout: 60000, what: "the answer to run" });
    // Taken once the page has answered: right after the notice shows, the X screen may not have
    // its first frame yet, and without a driver session there is no frame to wait for.
    await app.screenshot("web-process-stopped");
    assert.equal(await app.exitStatus(), null, "the app still runs");
    assert.match(await app.stderr(), /the page's web process stopped \(crashed\)/);
    assert.ok(shownAt - killedAt <= 5000, `the notice showed ${shownAt - killedAt} ms after the kill`);
  });
});

describe("a page that keeps stopping", () => {
  let app;
  let appPid;
  let standin;

  before(async () => {
    standin = await startRuntimeStandin();
    app = await launchApp({ env: { LUMERA_TEST_RUNTIME_URL: standin.url } });
  });

  after(async () => {
    await app?.quit().catch(() => {});
    if (appPid && (await app.exitStatus()) === null) process.kill(appPid, "SIGTERM");
    await app?.cleanup().catch(() => {});
    standin?.child.kill();
  });

  /** Kills the app's web processes; resolves with how many there were. */
  async function killWebProcesses() {
    const { app: pid, processes } = await processesOf(app);
    appPid = pid;
    const web = processes.filter(isWebProcess);
    for (const row of web) process.kill(row.pid, "SIGKILL");
    return web.length;
  }

  test("is left stopped after its third stop within a minute, and comes back when asked", async () => {
    await waitFor(async () => (await app.execute("return document.body.innerText")).includes("Ready"), {
      timeout: 60000,
      what: "the runtime",
    });
    for (const stop of [1, 2]) {
      assert.ok((await killWebProcesses()) > 0, `a web process to stop (${stop})`);
      assert.ok(await accessibleText("Its process crashed", 60), `the page came back after stop ${stop}`);
    }
    assert.ok((await killWebProcesses()) > 0, "a web process to stop (3)");
    assert.ok(await accessibleText("It kept stopping", 30), "the host's notice");
    assert.equal((await processesOf(app)).processes.filter(isWebProcess).length, 0, "the page is not loaded again");
    assert.match(await app.stderr(), /stopped \(crashed\) again and again; not loading the page again/);
    await app.screenshot("web-process-kept-stopping");

    // The notice's Reload button has the focus.
    const [window] = (await run("xdotool", ["search", "--onlyvisible", "--name", "^Lumera$"])).stdout.split("\n");
    await run("xdotool", ["windowfocus", "--sync", window]);
    await run("xdotool", ["key", "--clearmodifiers", "Return"]);
    assert.ok(await accessibleText("Ready", 60), "the page and its runtime are back");
    assert.ok((await processesOf(app)).processes.some(isWebProcess), "a web process again");
    assert.equal(await app.exitStatus(), null, "the app still runs");
  });
});
