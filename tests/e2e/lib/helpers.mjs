// Loopback helpers the e2e tests start beside the app: the fake model server and the native
// runtime stand-in, plus element lookups the WebDriver client leaves to the tests.

import { spawn } from "node:child_process";
import { readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { createInterface } from "node:readline";
import { repoRoot } from "./app.mjs";

export const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/** Starts a Python helper that prints its port (or URL) as its first line. */
export async function startPythonHelper(script, args = []) {
  const child = spawn("/usr/bin/python3", [path.join(repoRoot, script), ...args], { stdio: ["ignore", "pipe", "inherit"] });
  const first = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`${script} exited with ${code}`)));
  });
  return { child, first: first.trim() };
}

/** The scripted fake model server, logging every request it receives into `dir`. */
export async function startFakeModelServer(dir, args) {
  const log = path.join(dir, `model-server-${Date.now()}-${Math.random().toString(16).slice(2)}.log`);
  await writeFile(log, "");
  const { child, first } = await startPythonHelper("tests/fakes/fake_model_server.py", ["--log", log, ...args]);
  const entries = async () =>
    (await readFile(log, "utf8")).split("\n").filter(Boolean).map((line) => JSON.parse(line));
  return {
    child,
    address: `http://127.0.0.1:${first}`,
    async requests() {
      return (await entries()).filter((entry) => !entry.event);
    },
    /** Connections the client closed while the server was still holding its answer. */
    async closed() {
      return (await entries()).filter((entry) => entry.event === "closed");
    },
  };
}

/** The native runtime stand-in; give its `url` to the app as LUMERA_TEST_RUNTIME_URL. */
export async function startRuntimeStandin() {
  const { child, first } = await startPythonHelper("tests/e2e/runtime-standin/server.py");
  return { child, url: first };
}

export async function element(app, css) {
  const found = await app.session.command("POST", "/element", { using: "css selector", value: css });
  return found[ELEMENT];
}

export async function typeInto(app, css, text) {
  return app.session.command("POST", `/element/${await element(app, css)}/value`, { text });
}

// Page-side helpers, passed as a prefix to scripts: find a button by its accessible text and
// type into a controlled field the way the web view's own input would.
export const pageHelpers = `
  const byName = (name) => [...document.querySelectorAll("button")].find(
    (b) => (b.getAttribute("aria-label") ?? b.textContent.trim()) === name);
  const setField = (input, text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
`;
