// Launching and driving the real Lumera window through WebKitWebDriver.
// See ../README.md for how the page areas' tests use this.

import { execFile } from "node:child_process";
import { chmod, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { fileURLToPath } from "node:url";
import { Session } from "./webdriver.mjs";

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../../..");
export const screenshotDir = process.env.LUMERA_E2E_SCREENSHOTS ?? path.join(repoRoot, "build/e2e-screenshots");

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function shellQuote(text) {
  return `'${String(text).replaceAll("'", `'\\''`)}'`;
}

/** A fresh, empty directory to use as XDG_DATA_HOME; pass it to several launches to keep data. */
export async function makeDataHome() {
  return mkdtemp(path.join(tmpdir(), "lumera-data-"));
}

/** Polls `check` until it gives a truthy value; `what` may be a function, to describe the state at the time-out. */
export async function waitFor(check, { timeout = 15000, interval = 100, what = "condition" } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${typeof what === "function" ? await what() : what}`);
    await pause(interval);
  }
}

/** A fresh, empty directory to use as XDG_CACHE_HOME; pass it to several launches to keep the runtime's files. */
export async function makeCacheHome() {
  return mkdtemp(path.join(tmpdir(), "lumera-cache-"));
}

/**
 * Starts the app and waits until its page has loaded and the bridge is in place.
 * options.env: extra environment for the app; options.dataHome: XDG_DATA_HOME and
 * options.cacheHome: XDG_CACHE_HOME (fresh ones when not given, so no launch reuses another's
 * runtime files); options.binary: defaults to LUMERA_BINARY or build/dev/lumera.
 */
export async function launchApp({ env = {}, dataHome, cacheHome, binary } = {}) {
  const driver = process.env.LUMERA_WEBDRIVER_URL;
  if (!driver) throw new Error("LUMERA_WEBDRIVER_URL is not set: run the tests through tests/e2e/run.sh");
  const dir = await mkdtemp(path.join(tmpdir(), "lumera-run-"));
  const home = dataHome ?? (await makeDataHome());
  const cache = cacheHome ?? (await makeCacheHome());
  const app = binary ?? process.env.LUMERA_BINARY ?? path.join(repoRoot, "build/dev/lumera");

  // WebKitWebDriver starts this wrapper; it gives the app its environment, captures its
  // output and records how it ended.
  const vars = { XDG_DATA_HOME: home, XDG_CACHE_HOME: cache, LUMERA_XDG_OPEN_LOG: path.join(dir, "xdg-open.log"), ...env };
  const exports = Object.entries(vars).map(([k, v]) => `export ${k}=${shellQuote(v)}`);
  const wrapper = path.join(dir, "launch.sh");
  await writeFile(
    wrapper,
    [
      "#!/bin/sh",
      ...exports,
      `${shellQuote(app)} >${shellQuote(path.join(dir, "stdout.txt"))} 2>${shellQuote(path.join(dir, "stderr.txt"))}`,
      `echo $? >${shellQuote(path.join(dir, "status"))}`,
      "",
    ].join("\n"),
  );
  await chmod(wrapper, 0o755);
  await writeFile(path.join(dir, "xdg-open.log"), "");

  const session = await Session.create(driver, {
    "webkitgtk:browserOptions": { binary: wrapper, args: [] },
  });
  const handle = new App(session, dir, home, cache);
  await handle.waitUntilReady();
  return handle;
}

export class App {
  constructor(session, dir, dataHome, cacheHome) {
    this.session = session;
    this.dir = dir;
    this.dataHome = dataHome;
    this.cacheHome = cacheHome;
    this.ended = false;
  }

  async waitUntilReady() {
    await this.session.setTimeouts({ script: 60000 });
    await waitFor(
      () => this.session.execute("return document.readyState === 'complete' && !!window.__lumera").catch(() => false),
      { timeout: 30000, what: "the page to load" },
    );
  }

  /** Calls a host command; resolves with { ok: value } or { err: failure text }. */
  invoke(command, args) {
    return this.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__lumera.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: value === undefined ? null : value }),
         (error) => done({ err: error }));`,
      command,
      args,
    );
  }

  /** Runs `script` (a function body) in the page and returns its result. */
  execute(script, ...args) {
    return this.session.execute(script, ...args);
  }

  /** Fetches an app-origin path from the page: { status, type, csp, body }. */
  fetchPage(pathAndQuery) {
    return this.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       fetch(arguments[0]).then(async (r) => done({
         status: r.status, type: r.headers.get("content-type"),
         csp: r.headers.get("content-security-policy"), body: await r.text() }),
         (e) => done({ error: String(e) }));`,
      pathAndQuery,
    );
  }

  async stderr() {
    return readFile(path.join(this.dir, "stderr.txt"), "utf8").catch(() => "");
  }

  async stdout() {
    return readFile(path.join(this.dir, "stdout.txt"), "utf8").catch(() => "");
  }

  /** What the xdg-open stand-in was called with: one array of arguments per call. */
  async opened() {
    const text = await readFile(path.join(this.dir, "xdg-open.log"), "utf8");
    return text.split("\n").filter(Boolean).map((line) => JSON.parse(line));
  }

  /**
   * Saves a screenshot of the whole (virtual) screen, menu bar included, to
   * <screenshotDir>/<name>.png and returns the path. Falls back to the page's own
   * WebDriver screenshot when ImageMagick's `import` is missing.
   */
  async screenshot(name) {
    const file = path.join(screenshotDir, `${name}.png`);
    await run("mkdir", ["-p", screenshotDir]);
    // Let the page paint what it has rendered: the X screen lags the page's own frames.
    await this.session
      .executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")
      .catch(() => {});
    await pause(500);
    try {
      await run("import", ["-window", "root", file]);
    } catch {
      await writeFile(file, await this.session.screenshot());
    }
    return file;
  }

  /** The app's exit status once it has ended, or null while it runs. */
  async exitStatus() {
    const text = await readFile(path.join(this.dir, "status"), "utf8").catch(() => null);
    return text === null ? null : Number(text.trim());
  }

  /** Closes the window through WebDriver and returns the app's exit status. */
  async quit() {
    if (!this.ended) {
      this.ended = true;
      await this.session.delete().catch(() => {});
    }
    const status = await waitFor(async () => {
      const s = await this.exitStatus();
      return s === null ? false : { s };
    }, { timeout: 15000, what: "the app to exit" });
    return status.s;
  }

  /** Removes the run directory (and the data and cache homes unless they are to be reused). */
  async cleanup({ keepDataHome = false, keepCacheHome = false } = {}) {
    await rm(this.dir, { recursive: true, force: true, maxRetries: 5 });
    if (!keepDataHome) await rm(this.dataHome, { recursive: true, force: true, maxRetries: 5 });
    if (!keepCacheHome) await rm(this.cacheHome, { recursive: true, force: true, maxRetries: 5 });
  }
}

/** Visible X windows whose title is exactly `title` (needs xdotool). */
export async function windowsTitled(title) {
  try {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]);
    return stdout.split("\n").filter(Boolean);
  } catch {
    return [];
  }
}
