// The desktop host: window, app origin, command bridge and open_url, on the real app.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchApp, waitFor, windowsTitled } from "./lib/app.mjs";

describe("desktop host", () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => {
    await app?.quit();
    await app?.cleanup();
  });

  test("one window titled Lumera, 960 x 600 content, not smaller than 600 x 400", async () => {
    await app.screenshot("host-window");
    assert.equal((await windowsTitled("Lumera")).length, 1);
    assert.deepEqual(await app.execute("return [innerWidth, innerHeight]"), [960, 600]);

    await app.session.setWindowRect({ width: 300, height: 200 });
    const [width, height] = await app.execute("return [innerWidth, innerHeight]");
    assert.ok(width >= 600 && height >= 400, `shrunk to ${width} x ${height}`);
    await app.session.setWindowRect({ width: 1200, height: 800 });
    const [wide, tall] = await app.execute("return [innerWidth, innerHeight]");
    assert.ok(wide > 960 && tall > 600, `grew only to ${wide} x ${tall}`);
  });

  test("the root, queries and unknown paths are served from the stored page", async () => {
    const index = await app.fetchPage("/");
    assert.equal(index.status, 200);
    assert.match(index.type, /^text\/html/);
    // Access-Control-Allow-Origin is sent but, not being a safelisted header, is hidden from
    // page scripts; the unit tests and the page's module workers cover it.
    // The document's own policy: nothing off the origin but the runtime's loading sources.
    for (const directive of ["default-src 'none'", "img-src 'self' data: blob:;", "frame-src 'none'", "object-src 'none'",
      "base-uri 'none'", "form-action 'none'", "connect-src 'self' blob: data: https://cdn.jsdelivr.net/pyodide/v0.26.0/full/ "]) {
      assert.ok(index.csp.includes(directive), `${directive} in ${index.csp}`);
    }
    assert.equal((await app.fetchPage("/index.html?x=1#top")).body, index.body);

    const before = await app.stderr();
    const missing = await app.fetchPage("/settings");
    assert.equal(missing.body, index.body);
    const lines = (await app.stderr()).slice(before.length).split("\n").filter(Boolean);
    assert.deepEqual(lines, ['asset not found: "settings", falling back to "settings.html"']);

    // A path cannot write escape sequences or lines of its own to standard error.
    const forging = (await app.stderr()).length;
    await app.fetchPage("/%1b[31mx%0aRunning the application failed: forged");
    const forged = (await app.stderr()).slice(forging).split("\n").filter(Boolean);
    assert.deepEqual(forged, [
      'asset not found: "\\u{1b}[31mx\\nRunning the application failed: forged", ' +
        'falling back to "\\u{1b}[31mx\\nRunning the application failed: forged.html"',
    ]);
  });

  test("unknown commands and missing keys are rejected with their texts", async () => {
    assert.deepEqual(await app.invoke("ask_model", {}), { err: "command ask_model not found" });
    assert.deepEqual(await app.invoke("Ask_openai", {}), { err: "command Ask_openai not found" });
    assert.deepEqual(await app.invoke("ask_ollama"), {
      err: "invalid args `question` for command `ask_ollama`: command ask_ollama missing required key question",
    });
    assert.deepEqual(await app.invoke("ask_ollama", { question: "q", csvData: "{}", messages: [], apiKeyOrPort: "x" }), {
      err: "invalid args `messages` for command `ask_ollama`: invalid type: sequence, expected a string",
    });
  });

  test("concurrent calls each get their own answer", async () => {
    // Argument failures come back from the worker pool, so their order is not the call order;
    // each promise must still receive the text naming its own command and key.
    const answers = await app.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const calls = [];
      for (let i = 0; i < 8; i++) {
        const command = i % 2 ? "ask_openai" : "ask_ollama";
        calls.push(window.__lumera.invoke(command, { question: String(i) }).catch((e) => e));
      }
      calls.push(window.__lumera.invoke("nope_" + 9).catch((e) => e));
      Promise.all(calls).then(done);`);
    answers.forEach((text, i) => {
      if (i === 8) return assert.equal(text, "command nope_9 not found");
      const expected = i % 2
        ? "invalid args `apiKeyOrPort` for command `ask_openai`: command ask_openai missing required key apiKeyOrPort"
        : "invalid args `csvData` for command `ask_ollama`: command ask_ollama missing required key csvData";
      assert.equal(text, expected, `call ${i}`);
    });
  });

  test("open_url hands an https address to the opener and refuses the rest", async () => {
    const url = "https://example.com/a?b=1&c=$(id);x=`id`#d";
    assert.deepEqual(await app.invoke("open_url", { url }), { ok: null });
    await waitFor(async () => (await app.opened()).length === 1, { what: "xdg-open to record" });
    assert.deepEqual(await app.opened(), [[url]]);

    for (const bad of ["file:///etc", ""]) {
      assert.deepEqual(await app.invoke("open_url", { url: bad }), { err: "Failed to open URL" });
    }
    await new Promise((r) => setTimeout(r, 300));
    assert.equal((await app.opened()).length, 1);
  });

  test("calls without the launch token are refused, and the page cannot leave the app origin", async () => {
    const reply = await app.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.webkit.messageHandlers.lumera
        .postMessage(JSON.stringify({ command: "open_url", args: { url: "https://example.com/" } }))
        .then(done, (e) => done(String(e)));`);
    assert.deepEqual(JSON.parse(reply), { err: "calls to the host are not allowed from this page" });

    await app.execute(`
      const frame = document.createElement("iframe");
      frame.id = "elsewhere";
      frame.src = "https://example.com/";
      document.body.append(frame);
      location.assign("https://example.com/");`);
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await app.execute("return location.href"), "lumera://app/");
    assert.equal(await app.execute("return document.getElementById('elsewhere').contentWindow.location.href"), "about:blank");
    assert.deepEqual(await app.opened(), [["https://example.com/a?b=1&c=$(id);x=`id`#d"]]);
  });
});
