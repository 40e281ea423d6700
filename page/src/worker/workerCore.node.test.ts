// @vitest-environment node
// Starting from kept memory, with a stand-in loader: the real core's restoring is tested in
// runtime.node.test.ts, but there its standard library can always be read.
import { afterEach, expect, it, vi } from "vitest";
import { createRuntimeHost, type LoadPyodide, type PyodideApi } from "./workerCore";

function fakeRuntime(lib: string[]): PyodideApi {
  return { FS: { readdir: () => lib, chdir: () => {} } } as unknown as PyodideApi;
}

// Shaped as the core's snapshots are: its magic number, its header's length, whole pages.
function shapedMemory(pages = 320) {
  const memory = new Uint8Array(16 + pages * 65536);
  new Uint32Array(memory.buffer, 0, 4).set([0x706e7300, 0, 16, 0]);
  return memory;
}

// As kept: compressed.
const kept = async (memory: Uint8Array<ArrayBuffer>) =>
  new Uint8Array(
    await new Response(new Blob([memory]).stream().pipeThrough(new CompressionStream("gzip"))).arrayBuffer(),
  );

afterEach(() => vi.restoreAllMocks());

// Each case: the memory, what restoring it gives, the answer, and which loads were tried
// (true: from the memory).
it.each([
  ["restores kept memory", shapedMemory(), () => fakeRuntime([".", "python312.zip"]), "restored", [true]],
  [
    "starts afresh when the memory cannot be restored",
    shapedMemory(),
    () => Promise.reject(new Error("bad")),
    "started",
    [true, false],
  ],
  // The loader would never settle on these.
  ["does not try memory too short", new Uint8Array(20), fakeRuntime, "started", [false]],
  [
    "does not try memory of part pages",
    shapedMemory().subarray(0, 16 + 320 * 65536 - 8),
    fakeRuntime,
    "started",
    [false],
  ],
  ["does not try memory smaller than a runtime starts with", shapedMemory(319), fakeRuntime, "started", [false]],
])("%s", async (_case, memory, restoring, how, tried) => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  const loadPyodide = vi.fn<LoadPyodide>(async (options) =>
    options._loadSnapshot ? restoring([]) : fakeRuntime(["python312.zip"]),
  );
  const host = createRuntimeHost(
    async () => loadPyodide,
    () => kept(memory),
  );
  expect(await host.handle({ op: "load", indexURL: "u/", integrity: "", memory: "u/memory.bin" })).toBe(how);
  expect(loadPyodide.mock.calls.map(([options]) => "_loadSnapshot" in options)).toEqual(tried);
  // The loader keeps what it was given; the memory it restored from is not kept with it.
  for (const [{ _loadSnapshot }] of loadPyodide.mock.calls) expect(_loadSnapshot?.byteLength ?? 0).toBe(0);
});

it("fails a restored runtime whose standard library could not be fetched, as a fresh start would", async () => {
  const loadPyodide = vi.fn<LoadPyodide>(async () => fakeRuntime(["."]));
  const host = createRuntimeHost(
    async () => loadPyodide,
    () => kept(shapedMemory()),
  );
  const load = host.handle({ op: "load", indexURL: "u/", integrity: "", memory: "u/memory.bin" });
  await expect(load).rejects.toThrow("the runtime's standard library is not available");
  expect(loadPyodide).toHaveBeenCalledTimes(1);
  await expect(host.handle({ op: "runPythonAsync", source: "1" })).rejects.toThrow(/not loaded/);
});
