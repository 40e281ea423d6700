// The host's save dialog itself, without the test folder: the system's file chooser offers
// the suggested name, writes where the user points it, asks before replacing a file, and a
// cancelled dialog answers null. Driven with xdotool on the virtual display.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { launchApp, screenshotDir, waitFor, windowsTitled } from "./lib/app.mjs";

const run = promisify(execFile);

// While a call waits on the dialog the WebDriver session is busy, so the screen is read directly.
async function screenshotNow(name) {
  await new Promise((resolve) => setTimeout(resolve, 500));
  await run("import", ["-window", "root", path.join(screenshotDir, `${name}.png`)]);
}

async function dialog() {
  const [id] = await waitFor(() => windowsTitled("Save File").then((ids) => ids.length && ids), {
    timeout: 20000,
    what: "the save dialog",
  });
  // No window manager runs on the virtual display: focus the dialog directly.
  await run("xdotool", ["windowfocus", "--sync", id]);
  return id;
}

const key = (...keys) => run("xdotool", ["key", "--clearmodifiers", ...keys]);

describe("save dialog", () => {
  let dir;
  let app;

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "lumera-dialog-"));
    app = await launchApp();
  });

  after(async () => {
    await app?.quit().catch(() => {});
    await app?.cleanup().catch(() => {});
    await rm(dir, { recursive: true, force: true });
  });

  test("the chosen path gets the file and is the answer", async () => {
    const target = path.join(dir, "kept.csv");
    const answer = app.invoke("save_file", { name: "table.csv", data: "a,b\n1,2\n", encoding: "text" });
    await dialog();
    await screenshotNow("save-dialog");
    // The name field starts with the suggested name, its stem selected.
    await key("ctrl+a");
    await run("xdotool", ["type", "--delay", "30", target]);
    await key("Return");
    assert.deepEqual(await answer, { ok: target });
    assert.equal(await readFile(target, "utf8"), "a,b\n1,2\n");
  });

  test("replacing an existing file needs the user's confirmation", async () => {
    const target = path.join(dir, "existing.txt");
    await writeFile(target, "old");
    const answer = app.invoke("save_file", { name: "new.txt", data: "bmV3", encoding: "base64" });
    await dialog();
    await key("ctrl+a");
    await run("xdotool", ["type", "--delay", "30", target]);
    await key("Return");
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await screenshotNow("save-dialog-replace");
    assert.equal(await readFile(target, "utf8"), "old", "nothing is written before the confirmation");
    await key("alt+r");
    assert.deepEqual(await answer, { ok: target });
    assert.equal(await readFile(target, "utf8"), "new");
  });

  test("cancelling answers null; bad arguments never open the dialog", async () => {
    const answer = app.invoke("save_file", { name: "chart.svg", data: "<svg/>", encoding: "text" });
    await dialog();
    await key("Escape");
    assert.deepEqual(await answer, { ok: null });
    await waitFor(async () => (await windowsTitled("Save File")).length === 0, { what: "the dialog to close" });

    assert.deepEqual(await app.invoke("save_file", { name: "../up.csv", data: "", encoding: "text" }), {
      err: "Failed to save file: `../up.csv` is not a plain file name",
    });
    assert.deepEqual(await windowsTitled("Save File"), []);
  });
});
