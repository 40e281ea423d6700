// Loopback helpers the e2e tests start beside the app: the fake model server, the native
// runtime stand-in and the local runtime mirror, plus element lookups the WebDriver client
// leaves to the tests.

import { execFile, spawn } from "node:child_process";
import { readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { createInterface } from "node:readline";
import { promisify } from "node:util";
import { launchApp, pause, repoRoot, waitFor } from "./app.mjs";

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
  const { child, first } = await startPythonHelper("tests/fakes/runtime-standin/server.py");
  return { child, url: first };
}

/**
 * The local mirror of the runtime's distribution (scripts/pyodide-mirror.py); give its `url`
 * to the app as LUMERA_TEST_PYODIDE_URL. `alterLoader` serves a loader changed by one byte.
 */
export async function startPyodideMirror({ alterLoader = false, port = 0 } = {}) {
  const { child, first } = await startPythonHelper("scripts/pyodide-mirror.py", [
    "--serve",
    `--port=${port}`,
    ...(alterLoader ? ["--alter-loader"] : []),
  ]);
  return { child, url: first };
}

/** Waits until the header's environment status reads "Ready". */
export async function waitUntilRuntimeReady(app, timeout = 300000) {
  await waitFor(
    () => app.execute(`return [...document.querySelectorAll("header button")].some((b) => b.textContent.trim() === "Ready")`),
    { timeout, interval: 250, what: "the runtime to be ready" },
  );
}

// The page may still be drawing what a test looks for right after a launch or a click.
export async function element(app, css) {
  return waitFor(
    async () => {
      const found = await app.session.command("POST", "/element", { using: "css selector", value: css }).catch(() => null);
      return found?.[ELEMENT];
    },
    { what: `an element ${css}` },
  );
}

export async function typeInto(app, css, text) {
  return app.session.command("POST", `/element/${await element(app, css)}/value`, { text });
}

// Page-side helpers, passed as a prefix to scripts: find a button by its accessible text (a
// name may go on after a colon, as in "Settings: Ollama · llama3") and type into a controlled
// field the way the web view's own input would.
export const pageHelpers = `
  const byName = (name) => [...document.querySelectorAll("button")].find((b) => {
    const label = b.getAttribute("aria-label") ?? b.textContent.trim();
    return label === name || label.startsWith(name + ": ");
  });
  const setField = (input, text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
`;

const ENTER = "\uE007";

/** A successful Ollama reply whose answer is `code`, as a step of the fake server's script. */
export function ollamaStep(code, extra = {}) {
  return {
    status: 200,
    body: JSON.stringify({
      model: "llama3",
      created_at: "2024-05-01T10:00:00Z",
      message: { role: "assistant", content: JSON.stringify({ code }) },
      done: true,
      total_duration: 1,
      load_duration: 1,
      prompt_eval_count: 1,
      prompt_eval_duration: 1,
      eval_count: 1,
      eval_duration: 1,
    }),
    ...extra,
  };
}

/** Points the page at the fake server and reloads it so the settings store reads it. */
export async function useOllama(app, address) {
  await app.execute(
    `localStorage.setItem("modelProvider", "ollama"); localStorage.setItem("ollamaPort", arguments[0]);
     localStorage.setItem("reviewBeforeSending", "false"); location.reload();`,
    address,
  );
  await pause(500);
  await app.waitUntilReady();
  await waitFor(() => app.execute(`return !!document.getElementById("question-textarea")`), { what: "the composer" });
}

/** Hands the composer a file as if the user had chosen it: text, or bytes (a Buffer) of `type`. */
export async function attachInPage(app, name, content, type = "text/csv") {
  const bytes = Buffer.isBuffer(content);
  await app.execute(
    `const input = document.querySelector("input[type=file]");
     const files = new DataTransfer();
     const content = arguments[3] ? Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0)) : arguments[1];
     files.items.add(new File([content], arguments[0], { type: arguments[2] }));
     input.files = files.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));`,
    name,
    bytes ? content.toString("base64") : content,
    type,
    bytes,
  );
}

// The composer sends on an Enter of its own, after the text has reached the field.
export async function ask(app, question) {
  await typeInto(app, "#question-textarea", question);
  await typeInto(app, "#question-textarea", ENTER);
}

// WebKitWebDriver drives one session at a time, so every test ends its app.
export async function withApp(env, body) {
  const app = await launchApp({ env });
  try {
    await body(app);
  } finally {
    await app.quit().catch(() => {});
    await app.cleanup();
  }
}

/** Removes the OpenAI key from the session's keyring, which every test of a run shares. */
export const clearStoredKey = () =>
  promisify(execFile)("secret-tool", ["clear", "account", "openai-api-key"]).catch(() => {});

/** All the text the page shows. */
export const pageText = (app) => app.execute("return document.body.innerText");

/** What each code cell's output area shows, as text, in order. */
export const cellTexts = (app) =>
  app.execute(`
    return [...document.querySelectorAll(".cm-editor")].map(
      (editor) => editor.closest(".chakra-stack").lastElementChild.innerText.trim());`);

// The kit's dialogs fade in: a screenshot or an accessibility scan waits until they are fully shown.
export const dialogShown = (app, role = "dialog") =>
  waitFor(
    () =>
      app.execute(
        `const d = document.querySelector("[role=" + arguments[0] + "]");
         return !!d && getComputedStyle(d).opacity === "1" && getComputedStyle(d).transform === "none";`,
        role,
      ),
    { what: `the ${role} shown` },
  );
