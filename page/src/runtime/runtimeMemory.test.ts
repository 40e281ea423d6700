import { createHash } from "node:crypto";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createKeptFiles } from "./keptFiles";
import { createRuntimeMemory, memoryName } from "./runtimeMemory";
import type { RuntimeChannel, RuntimeRequest } from "../protocol/messages";

const CORE = { "pyodide.asm.wasm": "a".repeat(64), "python_stdlib.zip": "b".repeat(64) };

afterEach(() => vi.restoreAllMocks());

describe("the memory's name", () => {
  it("changes with the distribution and with any core file, so no runtime restores another's", async () => {
    const names = await Promise.all([
      memoryName("u/", CORE),
      memoryName("v/", CORE),
      memoryName("u/", { ...CORE, "python_stdlib.zip": "c".repeat(64) }),
    ]);
    expect(new Set(names).size).toBe(3);
    expect(names[0]).toBe(await memoryName("u/", { ...CORE }));
    expect(names[0]).toMatch(/^python-memory-[0-9a-f]{32}\.bin$/);
  });
});

function keptWith(status: number, body = new Uint8Array([7, 8])) {
  const fetchFrom = vi.fn(async () => new Response(status === 200 ? body : null, { status }));
  const host = { storeRuntimeFile: vi.fn(async (_name: string, _data: string) => {}) };
  return { kept: createKeptFiles(host, fetchFrom as unknown as typeof fetch), fetchFrom, host };
}

describe("reading the kept memory", () => {
  it.each([
    ["kept", 200, 200, [7, 8]],
    ["not kept", 404, 404, []],
    ["found damaged by the host", 410, 404, []],
  ])("%s", async (_case, status, answered, bytes) => {
    const { kept, fetchFrom } = keptWith(status);
    const memory = createRuntimeMemory(kept, "u/", CORE);
    const read = await memory.read();
    expect([read.status, ...new Uint8Array(await read.arrayBuffer())]).toEqual([answered, ...bytes]);
    // By its name alone: the host checks it against the digest it was stored under.
    expect(fetchFrom).toHaveBeenCalledWith(`/runtime-files/${await memoryName("u/", CORE)}`);
    // A fresh one is made instead, so loading never fails for it.
    expect(kept.damaged()).toEqual([]);
  });
});

describe("making the memory", () => {
  function snapshotChannels(answer: () => Promise<unknown>) {
    const opened: { requests: RuntimeRequest[]; disposed: boolean }[] = [];
    const open = async (): Promise<RuntimeChannel> => {
      const record = { requests: [] as RuntimeRequest[], disposed: false };
      opened.push(record);
      return {
        call: (request) => (record.requests.push(request), answer()),
        dispose: () => void (record.disposed = true),
      };
    };
    return { open, opened };
  }

  it("snapshots a runtime of its own, keeps it under its digest and ends that runtime", async () => {
    const { kept, host } = keptWith(404);
    const snapshot = new Uint8Array([1, 2, 3]);
    const { open, opened } = snapshotChannels(async () => snapshot);
    createRuntimeMemory(kept, "u/", CORE).make(open, "sha");
    await vi.waitFor(() => expect(host.storeRuntimeFile).toHaveBeenCalled());
    const digest = createHash("sha256").update(snapshot).digest("hex");
    expect(host.storeRuntimeFile).toHaveBeenCalledWith(`${digest}-${await memoryName("u/", CORE)}`, "AQID");
    expect(opened).toEqual([{ requests: [{ op: "snapshot", indexURL: "u/", integrity: "sha" }], disposed: true }]);
  });

  it("makes one at a time, and after a failure, which it logs, may make another", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let fail!: (reason: Error) => void;
    const { open, opened } = snapshotChannels(() => new Promise((_, reject) => (fail = reject)));
    const memory = createRuntimeMemory(keptWith(404).kept, "u/", CORE);
    memory.make(open, "");
    memory.make(open, "");
    await vi.waitFor(() => expect(fail).toBeDefined());
    expect(opened).toHaveLength(1);
    fail(new Error("the worker stopped"));
    await vi.waitFor(() => expect(error).toHaveBeenCalledTimes(1));
    expect(opened[0].disposed).toBe(true);
    memory.make(open, "");
    await vi.waitFor(() => expect(opened).toHaveLength(2));
  });
});
