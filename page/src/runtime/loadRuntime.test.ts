import { afterEach, describe, expect, it, vi } from "vitest";
import { loadRuntime, MICROPIP_REQUIREMENTS, RUNTIME_PACKAGES, type LoadRuntimeOptions } from "./loadRuntime";
import type { RuntimeChannel, RuntimeRequest } from "../protocol/messages";

// Channels whose first `failures` openings fail at the loader, as when it arrives late; a
// load is answered with `how`.
function channels(failures: number, how?: string) {
  const opened: { requests: RuntimeRequest[]; disposed: boolean }[] = [];
  const open = async (): Promise<RuntimeChannel> => {
    const record = { requests: [] as RuntimeRequest[], disposed: false };
    const failing = opened.length < failures;
    opened.push(record);
    return {
      call: async (request) => {
        record.requests.push(request);
        if (failing) throw new Error("loadPyodide is not defined");
        if (request.op === "load") return how;
        return request.op === "runPythonAsync" ? "ran" : undefined;
      },
      dispose: () => void (record.disposed = true),
    };
  };
  return { open, opened };
}

afterEach(() => vi.restoreAllMocks());

const quietly = () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
};

it("loads, installs the pinned packages in order, and publishes a working handle", async () => {
  const { open, opened } = channels(0);
  const onReady = vi.fn();
  await loadRuntime({ openChannel: open, indexURL: "u/", integrity: "sha", onReady });
  expect(opened[0].requests).toEqual([
    { op: "load", indexURL: "u/", integrity: "sha" },
    { op: "loadPackage", names: RUNTIME_PACKAGES },
    ...MICROPIP_REQUIREMENTS.map((requirement) => ({ op: "micropipInstall", requirement })),
  ]);
  expect(RUNTIME_PACKAGES).toContain("xlrd");
  expect(MICROPIP_REQUIREMENTS).toEqual(["plotly==5.22.0", "seaborn==0.13.2", "et-xmlfile==1.1.0", "openpyxl==3.1.2"]);
  expect(await onReady.mock.calls[0][0].runPythonAsync("1")).toBe("ran");
});

it("abandons a failed attempt and succeeds with a fresh runtime on the next", async () => {
  quietly();
  const { open, opened } = channels(1);
  const onReady = vi.fn();
  await loadRuntime({ openChannel: open, indexURL: "u/", integrity: "", onReady, delay: async () => {} });
  expect(opened.map((c) => c.disposed)).toEqual([true, false]);
  expect(onReady).toHaveBeenCalledTimes(1);
});

it("stops quietly once cancelled", async () => {
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  const { open } = channels(4);
  const onReady = vi.fn();
  await loadRuntime({ openChannel: open, indexURL: "", integrity: "", onReady, isCancelled: () => true });
  expect(error).not.toHaveBeenCalled();
  expect(onReady).not.toHaveBeenCalled();
});

it.each([
  ["no memory is asked for", undefined, "started", true],
  ["the kept memory is restored", "u/memory.bin", "restored", false],
  ["the kept memory is not restored", "u/memory.bin", "started", true],
  // The native stand-in answers a load with nothing.
  ["the runtime does not say", undefined, undefined, false],
])(
  "starts from the kept memory, and tells whether the interpreter started afresh: %s",
  async (_case, kept, how, afresh) => {
    const { open, opened } = channels(0, how);
    const onReady = vi.fn();
    const memory = kept === undefined ? undefined : async () => kept;
    await loadRuntime({
      openChannel: open,
      indexURL: "u/",
      integrity: "sha",
      memory,
      onReady,
      installPackages: async () => {},
    });
    expect(opened[0].requests).toEqual([
      { op: "load", indexURL: "u/", integrity: "sha", ...(kept ? { memory: kept } : {}) },
    ]);
    expect(onReady).toHaveBeenCalledWith(expect.anything(), afresh);
  },
);

describe("an attempt whose packages fail", () => {
  // Channels that load; the package step fails `failures` times over all of them, and after
  // a failure an interpreter answers again only if `survives`.
  function interpreters(failures: number, survives = true) {
    const opened: { requests: string[]; disposed: boolean; dead: boolean }[] = [];
    let left = failures;
    const open = async (): Promise<RuntimeChannel> => {
      const record = { requests: [] as string[], disposed: false, dead: false };
      opened.push(record);
      return {
        call: async (request) => {
          record.requests.push(request.op);
          if (record.dead) throw new Error("Pyodide already fatally failed and can no longer be used.");
          return request.op === "load" ? "started" : undefined;
        },
        dispose: () => void (record.disposed = true),
      };
    };
    const installPackages = async (channel: RuntimeChannel) => {
      await channel.call({ op: "loadPackage", names: ["pandas"] });
      if (left-- > 0) {
        if (!survives) opened[opened.length - 1].dead = true;
        throw new Error("The following error occurred while loading pandas: Load failed");
      }
    };
    return { open, opened, installPackages };
  }

  // Retries without waiting; the test gives the channels, the package step and what it watches.
  const retrying = (options: Partial<LoadRuntimeOptions> & Pick<LoadRuntimeOptions, "openChannel">) =>
    loadRuntime({ indexURL: "u/", integrity: "", onReady: () => {}, delay: async () => {}, ...options });

  it("keeps its interpreter: the next attempt installs into it without loading another", async () => {
    quietly();
    const { open, opened, installPackages } = interpreters(2);
    const onReady = vi.fn();
    await retrying({ openChannel: open, installPackages, onReady });
    expect(opened).toHaveLength(1);
    expect(opened[0].requests.filter((op) => op === "load")).toHaveLength(1);
    expect(opened[0].requests.filter((op) => op === "loadPackage")).toHaveLength(3);
    expect(opened[0].disposed).toBe(false);
    // Still the interpreter that was initialised, not restored, so its memory is still made.
    expect(onReady).toHaveBeenCalledWith(expect.anything(), true);
  });

  it("starts afresh when the interpreter no longer answers", async () => {
    quietly();
    const { open, opened, installPackages } = interpreters(1, false);
    const onReady = vi.fn();
    await retrying({ openChannel: open, installPackages, onReady });
    expect(opened.map((c) => [c.requests[0], c.disposed])).toEqual([
      ["load", true],
      ["load", false],
    ]);
    expect(onReady).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["every attempt fails", false, 1],
    ["loading is abandoned while it waits to try again", true, 0],
  ])("lets go of the kept interpreter when %s", async (_case, cancel, failedCalls) => {
    quietly();
    const { open, opened, installPackages } = interpreters(4);
    let cancelled = false;
    const onFailed = vi.fn();
    await retrying({
      openChannel: open,
      installPackages,
      onFailed,
      isCancelled: () => cancelled,
      delay: async () => void (cancelled = cancel),
    });
    expect(opened.map((c) => c.disposed)).toEqual([true]);
    expect(onFailed).toHaveBeenCalledTimes(failedCalls);
  });
});
