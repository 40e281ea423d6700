import { afterEach, expect, it, vi } from "vitest";
import { loadRuntime, MICROPIP_REQUIREMENTS, RUNTIME_PACKAGES } from "./loadRuntime";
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
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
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
