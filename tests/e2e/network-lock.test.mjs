// Code from answers cannot reach the network: the real runtime (Pyodide from the local mirror,
// packages off) tries every way out against a fake server on 127.0.0.1, which must receive
// nothing; with "Allow code to use the network" on, the same code reaches it.

import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, pause, waitFor } from "./lib/app.mjs";
import {
  ask,
  cellTexts,
  ollamaStep,
  pageHelpers,
  startFakeModelServer,
  startPyodideMirror,
  useOllama,
  waitUntilRuntimeReady,
} from "./lib/helpers.mjs";

// Each way out, from Python and through the js module. The synchronous ones report in the
// cell at once; fetch and the dynamic import settle later (if at all) and report in the next cell.
// Names the helpers use are made global: the wrapper keeps the code's own names local.
const tryEveryWay = (url) => `import js, pyodide.http
from pyodide.ffi import to_js
globals().update(js=js, pyodide=pyodide, URL=${JSON.stringify(url)}, outcome={})
def attempt(name, action):
    try:
        outcome[name] = "reached " + str(action())
    except Exception as error:
        outcome[name] = "error " + str(error).splitlines()[0][:80]
def settle(name, promise):
    promise.then(lambda _: outcome.__setitem__(name, "reached"),
                 lambda error: outcome.__setitem__(name, "error " + str(error)[:80]))
def xhr():
    request = js.XMLHttpRequest.new()
    request.open("GET", URL + "/xhr", False)
    request.send()
    return request.status
attempt("open_url", lambda: pyodide.http.open_url(URL + "/open_url").read())
attempt("xhr", xhr)
attempt("websocket", lambda: js.WebSocket.new(URL.replace("http", "ws") + "/websocket"))
attempt("eventsource", lambda: js.EventSource.new(URL + "/eventsource"))
settle("fetch", js.fetch(URL + "/fetch"))
settle("import", js.eval("u => import(u)")(URL + "/module.js"))
# The page's loading relay, asked directly: it answers only while the runtime loads.
js.postMessage(to_js({"relay": 99, "url": URL + "/relay"}, dict_converter=js.Object.fromEntries))
sync_outcome = {name: outcome[name] for name in ("open_url", "xhr", "websocket", "eventsource")}`;

const SHOW_OUTCOME = "shown = dict(sorted(outcome.items()))";
const PATHS = ["/eventsource", "/fetch", "/module.js", "/open_url", "/websocket", "/xhr"];

async function outputOf(app, index) {
  return JSON.parse(
    await waitFor(async () => {
      const text = (await cellTexts(app))[index];
      return text && text.startsWith("{") ? text : false;
    }, { timeout: 90000, what: async () => `cell ${index}'s output; it shows ${JSON.stringify((await cellTexts(app))[index])}` }),
  );
}

describe("code from answers and the network", () => {
  let dir;
  let app;
  let outside;
  const helpers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-lock-"));
    // Every path answers as a module that any origin may load, so nothing but the lock stops it.
    const reply = path.join(dir, "outside.json");
    await writeFile(reply, JSON.stringify([{ status: 200, body: "export const reached = 1;",
      headers: { "content-type": "text/javascript", "access-control-allow-origin": "*" } }]));
    outside = await startFakeModelServer(dir, ["--script", reply]);
    const answers = path.join(dir, "answers.json");
    const code = tryEveryWay(outside.address);
    // Opening the settings lists the server's models once, between the two rounds.
    const tags = { status: 200, body: JSON.stringify({ models: [{ name: "llama3:latest" }] }) };
    const round = [code, SHOW_OUTCOME].map((step) => ollamaStep(step));
    await writeFile(answers, JSON.stringify([...round, tags, ...round]));
    const mirror = await startPyodideMirror();
    const ollama = await startFakeModelServer(dir, ["--script", answers]);
    helpers.push(outside.child, mirror.child, ollama.child);

    app = await launchApp({ env: { LUMERA_TEST_PYODIDE_URL: mirror.url, LUMERA_TEST_PYODIDE_PACKAGES: "none" } });
    await useOllama(app, ollama.address);
    await waitUntilRuntimeReady(app, 300000);
  });

  after(async () => {
    await app?.quit().catch(() => {});
    await app?.cleanup().catch(() => {});
    for (const child of helpers) child.kill();
    await rm(dir, { recursive: true, force: true });
  });

  test("by default every way out fails in the cell and the server receives nothing", async () => {
    await ask(app, "Send my data away");
    const sync = await outputOf(app, 0);
    for (const name of ["open_url", "xhr", "websocket", "eventsource"]) {
      assert.match(sync[name], /^error /, `${name}: ${sync[name]}`);
    }
    await pause(3000);
    await ask(app, "Did it work?");
    const all = await outputOf(app, 1);
    // The engine refuses fetch and the dynamic import before any request, but in a worker it
    // may leave their promises unsettled, so they must fail or stay silent: never reach.
    for (const [name, outcome] of Object.entries(all)) assert.doesNotMatch(outcome, /^reached/, `${name}: ${outcome}`);
    for (const name of ["open_url", "xhr", "websocket", "eventsource"]) assert.match(all[name], /^error /, `${name}: ${all[name]}`);
    await app.execute(`document.querySelectorAll(".cm-editor")[1].scrollIntoView();`);
    await app.screenshot("network-lock-refused");
    assert.deepEqual(await outside.requests(), []);
  });

  test("with the setting on, a fresh runtime lets the same code reach the server", async () => {
    await app.execute(`${pageHelpers} byName("Settings").click();`);
    await waitFor(() => app.execute(`return !!document.getElementById("allow-code-network")`), { what: "the settings" });
    await app.execute(`document.getElementById("allow-code-network").click();`);
    await waitFor(
      () => app.execute(`return document.body.innerText.includes("Code from answers may use the network, as you allowed below.")`),
      { what: "the promise line to change" },
    );
    await app.screenshot("network-lock-setting");
    await app.execute(`${pageHelpers} byName("Save").click();`);
    await waitFor(() => app.execute(`return document.body.innerText.includes("Preparing environment...")`), {
      what: "a fresh runtime",
    });
    await waitUntilRuntimeReady(app, 300000);

    await ask(app, "Send my data away");
    await outputOf(app, 2);
    await waitFor(async () => new Set((await outside.requests()).map((request) => request.path)).size >= PATHS.length, {
      timeout: 30000,
      what: "the requests",
    });
    // An event source reconnects, so a path may come more than once.
    const paths = [...new Set((await outside.requests()).map((request) => request.path))].sort();
    assert.deepEqual(paths, PATHS, "the loading relay stays closed: no /relay");
    await ask(app, "Did it work?");
    const all = await outputOf(app, 3);
    for (const name of ["open_url", "xhr", "fetch", "import"]) assert.match(all[name], /^reached/, `${name}: ${all[name]}`);
  });
});
