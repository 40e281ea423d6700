// The installed package as a desktop starts it: the desktop entry's command opens the window,
// the window carries the entry's class and icon, and the page loads.
// Run through tests/e2e/run.sh (virtual display, session bus, keyring); see check.sh.

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { screenshotDir, waitFor, windowsTitled } from "../e2e/lib/app.mjs";

const run = promisify(execFile);
const entryFile = "/usr/share/applications/com.lumera.ai.desktop";

function desktopEntry(text) {
  const fields = {};
  for (const line of text.split("\n")) {
    const match = /^([A-Za-z]+)=(.*)$/.exec(line);
    if (match) fields[match[1]] = match[2];
  }
  return fields;
}

// The widths and heights of the images in the window's _NET_WM_ICON.
async function windowIconSizes(window) {
  const { stdout } = await run("xprop", ["-id", window, "-notype", "_NET_WM_ICON"]);
  return [...stdout.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
}

// How many different colours the given rectangle of an image holds.
async function colourCount(image, { x, y, width, height }) {
  const { stdout } = await run("convert", [image, "-crop", `${width}x${height}+${x}+${y}`, "+repage", "-format", "%k", "info:"]);
  return Number(stdout.trim());
}

test("the desktop entry starts the installed app: its window, class, icon and page", async (t) => {
  const entry = desktopEntry(await readFile(entryFile, "utf8"));
  assert.equal(entry.Exec, "lumera");
  const { stdout: found } = await run("sh", ["-c", `command -v ${entry.Exec}`]);
  assert.equal(found.trim(), "/usr/bin/lumera");

  const dataHome = await mkdtemp(path.join(tmpdir(), "lumera-installed-"));
  const app = spawn(entry.Exec, [], { env: { ...process.env, XDG_DATA_HOME: dataHome }, stdio: ["ignore", "inherit", "pipe"] });
  let stderr = "";
  app.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => app.on("exit", (code) => resolve(code)));
  t.after(async () => {
    app.kill();
    await rm(dataHome, { recursive: true, force: true });
  });

  const [window] = await waitFor(async () => {
    const windows = await windowsTitled(entry.Name);
    return windows.length ? windows : false;
  }, { timeout: 60000, what: "the Lumera window" });

  const { stdout: wmClass } = await run("xprop", ["-id", window, "WM_CLASS"]);
  assert.match(wmClass, /= "com\.lumera\.ai", "Lumera"$/m);
  assert.equal(entry.StartupWMClass, "Lumera");
  assert.equal(entry.Icon, "com.lumera.ai");
  // The theme holds the entry's icon at every size; GTK hands the window manager those up to 128.
  for (const size of ["32x32", "128x128", "256x256"]) {
    await readFile(`/usr/share/icons/hicolor/${size}/apps/${entry.Icon}.png`);
  }
  assert.deepEqual((await windowIconSizes(window)).sort(), ["128x128", "32x32"]);

  // The page has loaded once the empty conversation shows the product logo (dark on white)
  // at the middle of the window, below a header that holds text; an empty web view is one colour.
  const shot = path.join(screenshotDir, "installed-app.png");
  const { stdout: geometry } = await run("xdotool", ["getwindowgeometry", "--shell", window]);
  const width = Number(/WIDTH=(\d+)/.exec(geometry)[1]);
  const height = Number(/HEIGHT=(\d+)/.exec(geometry)[1]);
  await waitFor(async () => {
    await run("import", ["-window", window, shot]);
    const logo = await colourCount(shot, { x: width / 2 - 40, y: height * 0.4 - 20, width: 80, height: 80 });
    const header = await colourCount(shot, { x: 0, y: 30, width, height: 60 });
    return logo > 8 && header > 8;
  }, { timeout: 60000, interval: 1000, what: "the page to paint its header and empty conversation" });

  await run("xdotool", ["windowfocus", "--sync", window]);
  await run("xdotool", ["key", "--clearmodifiers", "ctrl+q"]);
  assert.equal(await exited, 0);
  assert.equal(stderr, "");
});
