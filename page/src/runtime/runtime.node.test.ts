// @vitest-environment node
// The worker's side of the protocol against the real Pyodide core from npm. The npm package
// carries no package wheels and this machine cannot reach the distribution, so pandas,
// plotly and micropip cannot load here: the scripts themselves are tested natively in
// tests/python, and here only the core's behaviour and the loading sequence are.
import { createServer, type Server } from "node:http";
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { gunzipSync, gzipSync } from "node:zlib";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { pyodideLoaderIntegrity } from "../settings";
import { useConversationStore } from "../state/conversationStore";
import { createRuntimeClient } from "./client";
import { browserImportLoader } from "../worker/importLoader";
import { loadRuntime } from "./loadRuntime";
import { runCode } from "./procedures";
import type { RuntimeChannel, RuntimeRequest } from "../protocol/messages";
import type { PyodideRuntime } from "../protocol/runtimeHandle";
import { createRuntimeHost, type ImportLoader, type LoadPyodide } from "../worker/workerCore";

const indexURL = fileURLToPath(new URL("../../node_modules/pyodide/", import.meta.url));

const nodeImportLoader: ImportLoader = async () => {
  const module = (await import("pyodide")) as unknown as { loadPyodide: LoadPyodide };
  return module.loadPyodide;
};

// Requests and answers are cloned as postMessage would, so an unconverted Python object
// would fail here as it would in the browser.
function inProcessChannel(
  importLoader: ImportLoader,
  memories = new Map<string, Uint8Array<ArrayBuffer>>(),
): RuntimeChannel {
  const host = createRuntimeHost(importLoader, async (url) => memories.get(url));
  return {
    call: async (request: RuntimeRequest) => structuredClone(await host.handle(structuredClone(request))),
    dispose: () => {},
  };
}

describe("runtime host on the real core", () => {
  let channel: RuntimeChannel;
  let runtime: PyodideRuntime;

  beforeAll(async () => {
    channel = inProcessChannel(nodeImportLoader);
    await channel.call({ op: "load", indexURL, integrity: "" });
    runtime = createRuntimeClient(channel);
  }, 60_000);

  it.each([
    ["a text", "'a' + 'b'", "ab"],
    ["None", "None", undefined],
    ["a tuple with None, as the wrapper ends", "('out', None)\n    ", ["out", undefined]],
    ["a dict", "{'k': [1, 2]}", { k: [1, 2] }],
  ])("converts %s", async (_name, source, expected) => {
    expect(await runtime.runPythonAsync(source)).toEqual(expected);
  });

  it("binds a text as a global that code reaches exactly as written", async () => {
    const code = "s = 'a\\\\b \"q\"'\nif True:\n    t = s * 2";
    await runtime.setGlobal("user_code", code);
    await runtime.runPythonAsync("scope = {}\nexec(user_code, globals(), scope)");
    expect(await runtime.runPythonAsync("scope['t']")).toBe('a\\b "q"a\\b "q"');
  });

  it("rejects a failing script with the Python exception in its text", async () => {
    await expect(runtime.runPythonAsync("1/0")).rejects.toThrow(/ZeroDivisionError/);
  });

  it("writes, lists, tests and deletes files in the working directory", async () => {
    await runtime.FS.writeFile("data.csv", new TextEncoder().encode("a\n1\n"));
    expect(await runtime.runPythonAsync("open('data.csv').read()")).toBe("a\n1\n");
    await runtime.runPythonAsync("import os; os.makedirs('/keep', exist_ok=True)");
    expect(await runtime.FS.readdir("/")).toEqual(expect.arrayContaining([".", "..", "data.csv", "keep"]));
    expect(await runtime.FS.isFile("/data.csv")).toBe(true);
    expect(await runtime.FS.isFile("/keep")).toBe(false);
    await runtime.FS.unlink("/data.csv");
    await expect(runtime.FS.isFile("/data.csv")).rejects.toThrow();
  });

  it("clears the conversation's files and keeps directories", async () => {
    await runtime.FS.writeFile("/a.csv", new Uint8Array([65]));
    await runtime.runPythonAsync("import os; os.makedirs('/kept', exist_ok=True)");
    await useConversationStore.getState().clearConversation(runtime);
    const names = await runtime.FS.readdir("/");
    expect(names).not.toContain("a.csv");
    expect(names).toContain("kept");
  });

  it("gives a run whose wrapper cannot import pandas an error result", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const result = await runCode(runtime, "x = 5");
    expect(result.type).toBe("error");
    expect(result.data).toMatch(/^Error: .*ModuleNotFoundError/s);
  });
});

describe("a runtime's memory", () => {
  let memory: Uint8Array<ArrayBuffer>;

  beforeAll(async () => {
    const maker = inProcessChannel(nodeImportLoader);
    memory = (await maker.call({ op: "snapshot", indexURL, integrity: "" })) as Uint8Array<ArrayBuffer>;
    expect(memory.length).toBeLessThan(gunzipSync(memory).length / 2);
    // The runtime that made it runs nothing.
    await expect(maker.call({ op: "runPythonAsync", source: "1" })).rejects.toThrow(/not loaded/);
  }, 60_000);

  it("starts a later runtime that runs code, awaits and reads its files", async () => {
    const kept = new Map([["kept/memory.bin", memory]]);
    const channel = inProcessChannel(nodeImportLoader, kept);
    expect(await channel.call({ op: "load", indexURL, integrity: "", memory: "kept/memory.bin" })).toBe("restored");
    const runtime = createRuntimeClient(channel);
    await runtime.FS.writeFile("data.csv", new TextEncoder().encode("a\n1\n"));
    const source = "import asyncio, os\nawait asyncio.sleep(0)\n(os.getcwd(), open('data.csv').read())";
    expect(await runtime.runPythonAsync(source)).toEqual(["/", "a\n1\n"]);
  }, 60_000);

  it.each([
    [
      "shaped as a snapshot, but of another build of the core",
      () => {
        const other = gunzipSync(memory);
        other.writeUInt32LE(1, 4);
        return new Uint8Array(gzipSync(other));
      },
      1,
    ],
    ["not compressed", () => gunzipSync(memory).subarray(0, 1024), 0],
  ])(
    "%s is set aside and the runtime starts afresh",
    async (_case, unusable, warnings) => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
      const channel = inProcessChannel(nodeImportLoader, new Map([["kept/memory.bin", new Uint8Array(unusable())]]));
      expect(await channel.call({ op: "load", indexURL, integrity: "", memory: "kept/memory.bin" })).toBe("started");
      expect(warn).toHaveBeenCalledTimes(warnings);
      expect(await createRuntimeClient(channel).runPythonAsync("6 * 7")).toBe(42);
      vi.restoreAllMocks();
    },
    60_000,
  );
});

describe("loading", () => {
  function capture() {
    const lines: string[] = [];
    const record = (...args: unknown[]) => void lines.push(String(args[0]));
    vi.spyOn(console, "error").mockImplementation(record);
    vi.spyOn(console, "log").mockImplementation(record);
    return lines;
  }

  it("makes four attempts 1000 ms apart when the loader never arrives, and stays loading", async () => {
    const lines = capture();
    const delays: number[] = [];
    const onReady = vi.fn();
    const missing: ImportLoader = () => Promise.reject(new Error("loadPyodide is not defined"));
    await loadRuntime({
      openChannel: async () => inProcessChannel(missing),
      indexURL,
      integrity: "",
      onReady,
      delay: async (ms) => void delays.push(ms),
    });
    expect(lines).toEqual([
      "Failed to load Pyodide:",
      "Retrying to load Pyodide... (3 attempts left)",
      "Failed to load Pyodide:",
      "Retrying to load Pyodide... (2 attempts left)",
      "Failed to load Pyodide:",
      "Retrying to load Pyodide... (1 attempts left)",
      "Failed to load Pyodide:",
      "Failed to load Pyodide after multiple attempts.",
    ]);
    expect(delays).toEqual([1000, 1000, 1000]);
    expect(onReady).not.toHaveBeenCalled();
    vi.restoreAllMocks();
  });

  it("fails an attempt whose packages cannot be fetched, though loadPackage resolves", async () => {
    const lines = capture();
    const onReady = vi.fn();
    await loadRuntime(
      {
        openChannel: async () => inProcessChannel(nodeImportLoader),
        indexURL,
        integrity: "",
        onReady,
      },
      0,
    );
    expect(lines.filter((l) => l.startsWith("Failed"))).toEqual([
      "Failed to load Pyodide:",
      "Failed to load Pyodide after multiple attempts.",
    ]);
    expect(onReady).not.toHaveBeenCalled();
    vi.restoreAllMocks();
  }, 60_000);
});

describe("loader integrity", () => {
  let server: Server;
  let base: string;
  const loader = readFile(new URL("../../node_modules/pyodide/pyodide.js", import.meta.url));

  beforeAll(async () => {
    const genuine = await loader;
    server = createServer((request, response) => {
      response.end(request.url?.startsWith("/tampered/") ? Buffer.concat([genuine, Buffer.from(";")]) : genuine);
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    const address = server.address() as { port: number };
    base = `http://127.0.0.1:${address.port}`;
  });
  afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

  it("pins the digest of the loader that ships with the core", async () => {
    const digest = await crypto.subtle.digest("SHA-384", await loader);
    expect(`sha384-${Buffer.from(digest).toString("base64")}`).toBe(pyodideLoaderIntegrity);
  });

  it.each([
    [
      "whose bytes differ from the digest",
      () => `${base}/tampered/`,
      "the runtime's loader does not match its pinned digest",
    ],
    ["that cannot be reached", () => "http://127.0.0.1:9/", "the network cannot be reached"],
  ])("refuses a loader %s before evaluating it, saying why", async (_case, url, reason) => {
    await expect(browserImportLoader(url(), pyodideLoaderIntegrity)).rejects.toThrow(reason);
    expect((globalThis as { loadPyodide?: unknown }).loadPyodide).toBeUndefined();
  });
});
