// The page shell in the real app: first start, header, settings dialog, colour mode, the
// product button, and the layout at the smallest and the default window size.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchApp, makeDataHome, repoRoot, waitFor } from "./lib/app.mjs";
import { pageHelpers as helpers } from "./lib/helpers.mjs";

// The page's own settings module is the one place the address lives.
async function pageSetting(name) {
  const source = await readFile(path.join(repoRoot, "page/src/settings.ts"), "utf8");
  return source.match(new RegExp(`${name} = "([^"]+)"`))[1];
}

function headerState(app) {
  return app.execute(`${helpers}
    const provider = byName("Settings");
    return {
      light: document.body.classList.contains("chakra-ui-light"),
      dark: document.body.classList.contains("chakra-ui-dark"),
      provider: provider?.textContent.trim(),
      warning: !!provider?.querySelector("[data-testid=provider-warning]"),
      status: [...document.querySelectorAll("header button")].map((b) => b.textContent.trim()),
      clear: !!byName("Clear conversation"),
    };`);
}

// Every header control lies inside the window and none overlaps another; nothing scrolls sideways.
function layoutProblems(app) {
  return app.execute(`
    const problems = [];
    if (document.documentElement.scrollWidth > innerWidth) problems.push("page scrolls sideways");
    const rects = [...document.querySelectorAll("header button")].map((b) => [b.textContent.trim() || b.getAttribute("aria-label"), b.getBoundingClientRect()]);
    for (const [name, r] of rects) {
      if (name !== "Lumera" && (r.left < 0 || r.right > innerWidth || r.bottom > innerHeight)) problems.push(name + " outside the window");
    }
    for (let i = 0; i < rects.length; i++)
      for (let j = i + 1; j < rects.length; j++) {
        const [a, r] = rects[i], [b, s] = rects[j];
        if (r.left < s.right - 1 && s.left < r.right - 1 && r.top < s.bottom && s.top < r.bottom) problems.push(a + " overlaps " + b);
      }
    return problems;`);
}

describe("page shell", () => {
  let app;
  let dataHome;

  before(async () => {
    dataHome = await makeDataHome();
    app = await launchApp({ dataHome });
  });

  after(async () => {
    await app?.quit();
    await app?.cleanup();
  });

  test("first start: light mode, OpenAI with the warning, preparing, no clear button", async () => {
    // The warning follows the key store's answer, a moment after the header.
    const state = await waitFor(async () => {
      const shown = await app.execute(`return !!document.querySelector("header")`);
      return shown && (await headerState(app)).warning ? headerState(app) : false;
    }, { what: async () => `the header with the missing key's warning: ${JSON.stringify(await headerState(app))}` });
    assert.equal(state.light, true);
    assert.equal(state.provider, "OpenAI · gpt-4o");
    assert.equal(state.warning, true);
    assert.ok(state.status.some((text) => text.includes("Preparing environment...")), state.status.join(" | "));
    assert.equal(state.clear, false);
    assert.equal(await app.execute("return document.title"), "Norlo Labs");
  });

  test("saving Ollama settings changes the header at once", async () => {
    await app.execute(`${helpers} byName("Settings").click();`);
    await waitFor(() => app.execute(`return !!document.querySelector("[role=dialog] input[value=ollama]")`), { what: "the dialog" });
    await app.screenshot("shell-dialog-light");
    await app.execute(`document.querySelector("[role=dialog] input[value=ollama]").click();`);
    await waitFor(() => app.execute(`return document.querySelector("[role=dialog]").textContent.includes("Ollama Port")`), { what: "the Ollama field" });
    await app.execute(`${helpers}
      setField(document.querySelector("[role=dialog] input[type=text]"), "http://127.0.0.1:1");
      [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "Save").click();`);
    await waitFor(() => app.execute(`return !document.querySelector("[role=dialog]")`), { what: "the dialog to close" });
    const state = await headerState(app);
    assert.equal(state.provider, "Ollama · llama3");
    assert.equal(state.warning, false);
    assert.equal(await app.execute(`return localStorage.getItem("ollamaPort")`), "http://127.0.0.1:1");
  });

  test("the product button reaches the system URL opener", async () => {
    const site = await pageSetting("productSiteUrl");
    await app.execute(`${helpers} byName("Lumera").click();`);
    const calls = await waitFor(async () => {
      const opened = await app.opened();
      return opened.length ? opened : false;
    }, { what: "xdg-open to be called" });
    assert.deepEqual(calls, [[site]]);
  });

  test("layout at 960 x 600 and 600 x 400 in both modes, and dark mode survives a restart", async () => {
    for (const mode of ["light", "dark"]) {
      if (mode === "dark") {
        await app.execute(`${helpers} byName("Toggle theme").click();`);
        await waitFor(async () => (await headerState(app)).dark, { what: "dark mode" });
      }
      for (const [width, height] of [[960, 600], [600, 400]]) {
        await app.session.setWindowRect({ width, height });
        await new Promise((resolve) => setTimeout(resolve, 500));
        await app.screenshot(`shell-${mode}-${width}x${height}`);
        assert.deepEqual(await layoutProblems(app), [], `${mode} at ${width} x ${height}`);
      }
    }

    await app.quit();
    await app.cleanup({ keepDataHome: true });
    app = await launchApp({ dataHome });
    // Ollama's address comes from the page storage, not the key store: no warning to wait for.
    await waitFor(() => app.execute(`return !!document.querySelector("header")`), { what: "the header" });
    const state = await headerState(app);
    assert.equal(state.dark, true);
    assert.equal(state.provider, "Ollama · llama3");
    assert.equal(state.warning, false);
    await app.screenshot("shell-dark-after-restart");
  });
});
