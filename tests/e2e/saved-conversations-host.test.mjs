// The host's saved conversations and file access on the real app: a restart keeps what was
// saved, a long list comes a page at a time, a damaged database is kept aside and reported,
// and only files the page was given are served.

import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdir, mkdtemp, readdir, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { describe, test } from "node:test";
import { launchApp, makeDataHome, waitFor } from "./lib/app.mjs";
import { blocking, describeViolations, scanPage } from "./lib/axe.mjs";
import { dialogShown, ELEMENT, pageHelpers } from "./lib/helpers.mjs";

const databaseOf = (home) => path.join(home, "com.lumera.ai", "conversations.sqlite3");

// A data home passed in outlives the launch, for the next one; the test removes it.
async function withLaunch(options, body) {
  const app = await launchApp(options);
  try {
    return await body(app);
  } finally {
    await app.quit().catch(() => {});
    await app.cleanup({ keepDataHome: Boolean(options.dataHome) });
  }
}

describe("saved conversations: host", () => {
  test("what was saved is there after a restart, in a file for the owner alone", async () => {
    const dataHome = await makeDataHome();
    const record = { key: "out1", position: 1, kind: "output", body: { figure: { data: [{ y: [1, 2] }] } } };
    await withLaunch({ dataHome }, async (app) => {
      const saved = await app.invoke("save_conversation", { id: "c1", title: "Sales", questions: 1, put: [record], remove: [] });
      assert.deepEqual(saved, { ok: { dropped: [] } });
    });
    assert.equal((await stat(databaseOf(dataHome))).mode & 0o777, 0o600);

    await withLaunch({ dataHome }, async (app) => {
      const { ok: listing } = await app.invoke("list_conversations", {});
      assert.equal(listing.lastOpened, "c1");
      assert.equal(listing.notice, null);
      assert.deepEqual(listing.conversations.map((c) => [c.id, c.title, c.questions]), [["c1", "Sales", 1]]);
      const { ok: loaded } = await app.invoke("load_conversation", { id: "c1" });
      assert.deepEqual(loaded.records, [record]);
      assert.deepEqual(await app.invoke("delete_all_conversations", {}), { ok: null });
      assert.deepEqual((await app.invoke("list_conversations", {})).ok.conversations, []);
    });
    await rm(dataHome, { recursive: true, force: true });
  });

  test("a long list opens on its first page and Show more continues it from the keyboard", async () => {
    await withLaunch({}, async (app) => {
      for (let i = 0; i < 25; i++) {
        const saved = await app.invoke("save_conversation", { id: `c${i}`, title: `Question ${i}`, questions: 1 });
        assert.equal(saved.err, undefined);
      }
      const shown = () =>
        app.execute(`return [...document.querySelectorAll("[data-conversation-entry] p:first-child")].map((p) => p.textContent)`);
      await app.execute(`${pageHelpers} byName("Conversations").click();`);
      await waitFor(async () => (await shown()).length > 0, { what: "the list" });
      const newest = Array.from({ length: 25 }, (_, i) => `Question ${24 - i}`);
      assert.deepEqual(await shown(), newest.slice(0, 10));
      // Scanned while fading in, the dialog's colours would be blends of the page's.
      await dialogShown(app);
      const violations = blocking(await scanPage(app));
      assert.deepEqual(violations, [], describeViolations(violations));

      const more = await app.session.command("POST", "/element", { using: "xpath", value: "//button[normalize-space()='Show more']" });
      await app.session.command("POST", `/element/${more[ELEMENT]}/value`, { text: "\uE007" });
      await waitFor(async () => (await shown()).length === 25, { what: "the next page" });
      assert.deepEqual(await shown(), newest);
      // The focus goes from the button, now gone, to the first entry it brought.
      assert.match(await app.execute("return document.activeElement.textContent"), /^Question 14(?!\d)/);
      assert.equal(await app.execute(`${pageHelpers} return !!byName("Show more")`), false);
      await app.screenshot("saved-conversations-show-more");
    });
  });

  test("a damaged database is kept aside, named once, and a fresh one started", async () => {
    const dataHome = await makeDataHome();
    await mkdir(path.dirname(databaseOf(dataHome)), { mode: 0o700 });
    await writeFile(databaseOf(dataHome), "this is not a database ".repeat(500));
    await withLaunch({ dataHome }, async (app) => {
      // The page lists the conversations at start and shows the notice in one notification.
      const pageText = () => app.execute("return document.body.innerText");
      await waitFor(async () => (await pageText()).includes("could not be read"), { what: "the notification" });
      const kept = (await readdir(path.dirname(databaseOf(dataHome)))).find((name) => name.includes(".damaged-"));
      assert.ok(kept, "the damaged file is kept");
      const notice = `The saved conversations could not be read. The damaged file was kept as ${path.join(path.dirname(databaseOf(dataHome)), kept)}; a new one was started.`;
      assert.equal((await pageText()).split(notice).length - 1, 1, "one notification names the kept file");
      await app.screenshot("saved-conversations-damaged");
      assert.equal((await app.invoke("list_conversations", {})).ok.notice, null);
    });
    await rm(dataHome, { recursive: true, force: true });
  });

  test("a chosen file is checked and served at its own address; others are not", async () => {
    const dir = await mkdtemp(path.join(tmpdir(), "lumera-files-"));
    const chosen = path.join(dir, "sales.csv");
    const other = path.join(dir, "private.txt");
    await writeFile(chosen, "a,b\n1,2\n");
    await writeFile(other, "not yours");
    const sha256 = createHash("sha256").update("a,b\n1,2\n").digest("hex");
    await withLaunch({ env: { LUMERA_TEST_CHOSEN_FILES: chosen } }, async (app) => {
      const { ok: files } = await app.invoke("chosen_files", {});
      assert.deepEqual(files.map(({ name, path: p, size, sha256: digest }) => [name, p, size, digest]), [
        ["sales.csv", chosen, 8, sha256],
      ]);
      const { ok: checked } = await app.invoke("check_file", { path: chosen, size: 8, sha256 });
      assert.equal(checked.state, "same");
      const served = await app.fetchPage(checked.url);
      assert.equal(served.status, 200);
      assert.equal(served.body, "a,b\n1,2\n");

      const refused = await app.invoke("check_file", { path: other, size: 9, sha256 });
      assert.deepEqual(refused, { err: `The file ${other} was not chosen in Lumera.` });
      const guessed = await app.fetchPage(checked.url.replace(/[0-9a-f]{8}$/, "00000000"));
      assert.equal(guessed.status, 404);
      assert.equal(guessed.body, "");
    });
    await rm(dir, { recursive: true, force: true });
  });
});
