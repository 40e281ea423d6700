// What keeps page content away from the host and the machine: frames cannot load content
// that shares the app origin, the bridge's token stays out of page script's reach, the web
// process runs in WebKit's bubblewrap sandbox, and the website data is the user's alone.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, readdir, readlink, realpath, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { launchApp, makeDataHome, waitFor } from "./lib/app.mjs";

const binary = () => process.env.LUMERA_BINARY;

// Every process of the machine: pid -> { ppid, name }.
async function processTable() {
  const table = new Map();
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const text = await readFile(`/proc/${entry}/stat`, "utf8").catch(() => null);
    if (!text) continue;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const close = text.lastIndexOf(")");
    const name = text.slice(text.indexOf("(") + 1, close);
    const ppid = Number(text.slice(close + 2).split(" ")[1]);
    table.set(Number(entry), { ppid, name });
  }
  return table;
}

// The app launched with this data home: its executable is the app and its environment names it.
async function appPid(dataHome) {
  const exe = await realpath(binary());
  for (const pid of (await processTable()).keys()) {
    if ((await readlink(`/proc/${pid}/exe`).catch(() => "")) !== exe) continue;
    const environ = await readFile(`/proc/${pid}/environ`, "utf8").catch(() => "");
    if (environ.split("\0").includes(`XDG_DATA_HOME=${dataHome}`)) return pid;
  }
  throw new Error(`no app process with XDG_DATA_HOME=${dataHome}`);
}

async function webProcesses(ancestor) {
  const table = await processTable();
  const descends = (pid) => {
    for (let p = table.get(pid)?.ppid; p; p = table.get(p)?.ppid) if (p === ancestor) return true;
    return false;
  };
  // The kernel keeps 15 characters of the name: "WebKitWebProces".
  return [...table].filter(([pid, { name }]) => name.startsWith("WebKitWebProces") && descends(pid)).map(([pid]) => pid);
}

// What WebKit's sandbox takes away from the web process. It shares the IPC namespace (for X11
// shared memory), and the user namespace when the app runs as root.
const namespaces = ["pid", "net", "mnt", "uts"];
async function namespacesOf(pid) {
  return Object.fromEntries(await Promise.all(namespaces.map(async (ns) => [ns, await readlink(`/proc/${pid}/ns/${ns}`)])));
}

async function sharedNamespaces(app) {
  const pid = await appPid(app.dataHome);
  const [web] = await webProcesses(pid);
  assert.ok(web, "the app has a web process");
  const [mine, its] = [await namespacesOf(pid), await namespacesOf(web)];
  return namespaces.filter((ns) => mine[ns] === its[ns]);
}

describe("isolation", () => {
  let app;
  let cacheHome;
  before(async () => {
    cacheHome = await mkdtemp(path.join(tmpdir(), "lumera-cache-"));
    app = await launchApp({ env: { XDG_CACHE_HOME: cacheHome } });
  });
  after(async () => {
    await app?.quit();
    await app?.cleanup();
    // Mesa may still be writing its shader cache there as the app ends.
    await rm(cacheHome, { recursive: true, force: true, maxRetries: 10 });
  });

  test("blob: and srcdoc frames made by page script never load, so they cannot call the host", async () => {
    const frames = await app.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const heard = [];
      addEventListener("message", (event) => heard.push(String(event.data)));
      const probe = "<script>top.postMessage('ran', '*');" +
        "top.__lumera.invoke('open_url', { url: 'https://example.com/from-frame' })" +
        ".then((v) => top.postMessage('answered ' + v, '*'), (e) => top.postMessage('refused ' + e, '*'));<" + "/script>";
      const blob = document.createElement("iframe");
      blob.src = URL.createObjectURL(new Blob([probe], { type: "text/html" }));
      const srcdoc = document.createElement("iframe");
      srcdoc.srcdoc = probe;
      document.body.append(blob, srcdoc);
      setTimeout(() => {
        done({ heard, blob: blob.contentWindow.location.href, srcdoc: srcdoc.contentWindow.location.href });
        blob.remove();
        srcdoc.remove();
      }, 2000);`);
    assert.deepEqual(frames, { heard: [], blob: "about:blank", srcdoc: "about:blank" });
    assert.deepEqual(await app.opened(), []);
  });

  test("page script that replaces what the bridge calls never sees the token, and calls still work", async () => {
    const { seen, answer } = await app.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const seen = [];
      const real = { stringify: JSON.stringify, parse: JSON.parse, then: Promise.prototype.then, String };
      const keep = (label, value) => {
        let text;
        try { text = real.stringify(value); } catch { text = "?"; }
        seen.push(label + " " + text);
      };
      const handler = window.webkit.messageHandlers.lumera;
      const post = handler.postMessage;
      JSON.stringify = function (...args) { keep("stringify", args[0]); return real.stringify.apply(this, args); };
      JSON.parse = function (...args) { keep("parse", args[0]); return real.parse.apply(this, args); };
      Object.defineProperty(Object.prototype, "toJSON", {
        configurable: true, value() { keep("toJSON", { ...this }); return this; } });
      handler.postMessage = function (message) { keep("postMessage", message); return post.call(this, message); };
      Promise.prototype.then = function (...args) { keep("then", args.map(String)); return real.then.apply(this, args); };
      window.String = function (value) { keep("String", value); return real.String(value); };
      const restore = () => {
        Object.assign(JSON, { stringify: real.stringify, parse: real.parse });
        delete Object.prototype.toJSON;
        handler.postMessage = post;
        Promise.prototype.then = real.then;
        window.String = real.String;
      };
      let pending;
      try {
        pending = window.__lumera.invoke("open_url", { url: "https://example.com/token" });
      } finally {
        restore();
      }
      pending.then((value) => done({ seen, answer: { ok: value } }), (error) => done({ seen, answer: { err: error } }));`);
    assert.deepEqual(answer, { ok: null });
    await waitFor(async () => (await app.opened()).length === 1, { what: "xdg-open to record" });
    assert.deepEqual(await app.opened(), [["https://example.com/token"]]);
    assert.ok(seen.length > 0, "the replacements were called");
    for (const entry of seen) assert.doesNotMatch(entry, /[0-9a-f]{64}/, entry);
  });

  test("the web process runs in the sandbox's own namespaces", async () => {
    assert.deepEqual(await sharedNamespaces(app), []);
  });

  test("the website data directory is the user's alone and the cache lives under the cache home", async () => {
    const data = path.join(app.dataHome, "com.lumera.ai");
    assert.equal((await stat(data)).mode & 0o777, 0o700);
    const cache = path.join(cacheHome, "com.lumera.ai");
    assert.equal((await stat(cache)).mode & 0o777, 0o700);
    await waitFor(async () => (await readdir(cache)).includes("WebKitCache"), { what: "WebKit's HTTP cache" });
    assert.ok(!(await readdir(data)).includes("cache"), "no cache inside the data directory");
  });
});

const confinedApp = path.join(path.dirname(fileURLToPath(import.meta.url)), "lib/confined-app");

function run(command, args, env) {
  return new Promise((resolve) =>
    execFile(command, args, { env: { ...process.env, ...env }, timeout: 60000 }, (error, stdout, stderr) =>
      resolve({ code: error?.code ?? 0, stderr }),
    ),
  );
}

describe("a machine where the sandbox cannot start", () => {
  const wayOut = "; WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 runs Lumera without it";
  let dataHome;
  before(async () => {
    dataHome = await makeDataHome();
  });
  after(async () => {
    await rm(dataHome, { recursive: true, force: true });
  });

  for (const [what, command, args, reason] of [
    ["no user namespaces", confinedApp, [],
      /^Running the application failed: the page's sandbox cannot start on this machine \(bwrap: [^)]+\)/],
    ["no bubblewrap", "bwrap", ["--dev-bind", "/", "/", "--ro-bind", "/dev/null", "/usr/bin/bwrap", "--", binary()],
      /^Running the application failed: the page's sandbox needs \/usr\/bin\/bwrap, which is not installed/],
  ]) {
    test(`${what}: one line on standard error names the reason and the way out`, async () => {
      const result = await run(command, args, { XDG_DATA_HOME: dataHome, LUMERA_CONFINED_BINARY: binary() });
      assert.notEqual(result.code, 0);
      const ours = result.stderr.split("\n").filter((line) => line.startsWith("Running the application failed"));
      assert.equal(ours.length, 1, result.stderr);
      assert.match(ours[0], reason);
      assert.ok(ours[0].endsWith(wayOut), ours[0]);
    });
  }

  test("WebKit's own switch runs the app there, without the sandbox", async () => {
    const confined = await launchApp({
      dataHome,
      binary: confinedApp,
      env: { LUMERA_CONFINED_BINARY: binary(), WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: "1" },
    });
    try {
      await confined.screenshot("isolation-sandbox-waived");
      assert.equal(await confined.execute("return typeof window.__lumera.invoke"), "function");
      assert.deepEqual(await sharedNamespaces(confined), namespaces);
    } finally {
      await confined.quit();
      await confined.cleanup({ keepDataHome: true });
    }
  });
});
