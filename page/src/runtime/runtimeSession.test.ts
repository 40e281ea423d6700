import { afterEach, expect, it, vi } from "vitest";
import { runCode, STOPPED_TEXT } from "./procedures";
import { RuntimeStoppedError, type RuntimeChannel, type RuntimeRequest } from "../protocol/messages";
import { createRuntimeSession, type RuntimeSession } from "./runtimeSession";

/** Runtimes that fail to load while `failing` says so, and whose scripts never end; a load is answered with `how`. */
function runtimes(how?: string) {
  const opened: { requests: RuntimeRequest[]; disposed: boolean }[] = [];
  let failing = false;
  const open = async (): Promise<RuntimeChannel> => {
    const record = { requests: [] as RuntimeRequest[], disposed: false };
    opened.push(record);
    const pending: Array<(error: Error) => void> = [];
    return {
      call: (request) => {
        if (record.disposed) return Promise.reject(new RuntimeStoppedError());
        record.requests.push(request);
        if (request.op === "load" && failing) return Promise.reject(new Error("Load failed"));
        if (request.op === "load") return Promise.resolve(how);
        if (request.op === "runPythonAsync") return new Promise((_, reject) => pending.push(reject));
        return Promise.resolve(undefined);
      },
      dispose: () => {
        record.disposed = true;
        for (const reject of pending) reject(new RuntimeStoppedError());
      },
    };
  };
  return { open, opened, fail: (flag: boolean) => void (failing = flag) };
}

function session(open: () => Promise<RuntimeChannel>) {
  return createRuntimeSession({
    openChannel: open,
    distribution: async () => ({ indexURL: "u/", integrity: "", installPackages: async () => {} }),
    delay: async () => {},
  });
}

async function ready(s: RuntimeSession) {
  await vi.waitFor(() => expect(s.getState().kind).toBe("ready"));
  const state = s.getState();
  if (state.kind !== "ready") throw new Error("not ready");
  return state.runtime;
}

const writes = (record: { requests: RuntimeRequest[] }) =>
  record.requests.filter((r) => r.op === "writeFile").map((r) => (r as { path: string }).path);

afterEach(() => vi.restoreAllMocks());

it("Stop ends the running script at once and loads a fresh runtime with the attached files", async () => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  const { open, opened } = runtimes();
  const s = session(open);
  s.start();
  const first = await ready(s);
  await first.FS.writeFile("a.csv", new Blob(["x\n1\n"]));
  await first.FS.writeFile("gone.csv", new Uint8Array([1]));
  await first.FS.unlink("gone.csv");

  const run = runCode(first, "while True: pass");
  s.restart();
  expect(await run).toEqual({ type: "error", data: STOPPED_TEXT });
  expect(opened[0].disposed).toBe(true);
  expect(s.getState().kind).toBe("loading");

  const second = await ready(s);
  expect(second).not.toBe(first);
  expect(writes(opened[1])).toEqual(["a.csv"]);
  // The old runtime refuses further work instead of leaving it unanswered.
  await expect(first.runPythonAsync("1")).rejects.toBeInstanceOf(RuntimeStoppedError);
});

it("Clear's fresh runtime gets none of the old runtime's files", async () => {
  const { open, opened } = runtimes();
  const s = session(open);
  s.start();
  await (await ready(s)).FS.writeFile("a.csv", new Blob(["x"]));
  s.reset();
  await ready(s);
  expect(opened.map((o) => o.disposed)).toEqual([true, false]);
  expect(writes(opened[1])).toEqual([]);
});

it("fails after a whole series of attempts; Retry starts a fresh series", async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
  const { open, opened, fail } = runtimes();
  fail(true);
  const s = session(open);
  s.start();
  await vi.waitFor(() => expect(s.getState().kind).toBe("failed"));
  expect(opened).toHaveLength(4);
  const state = s.getState();
  expect(state.kind === "failed" && String(state.error)).toBe("Error: Load failed");

  fail(false);
  s.restart();
  expect(s.getState().kind).toBe("loading");
  await ready(s);
  expect(opened).toHaveLength(5);
});

it("a replaced runtime's late loading never overrides the fresh one", async () => {
  const { open, opened } = runtimes();
  const s = session(open);
  s.start();
  s.restart();
  await ready(s);
  expect(opened.filter((o) => !o.disposed)).toHaveLength(1);
});

it.each([
  ["started afresh", "started", 1],
  ["restored from memory", "restored", 0],
])("a runtime %s has its memory made in a runtime of its own", async (_case, how, made) => {
  const { open, opened } = runtimes(how);
  const memory = { address: vi.fn(async () => "u/memory.bin"), read: vi.fn(), make: vi.fn() };
  const s = createRuntimeSession({
    openChannel: open,
    distribution: async () => ({ indexURL: "u/", integrity: "sha", installPackages: async () => {} }),
    memory: (indexURL) => (indexURL === "u/" ? memory : { address: vi.fn(), read: vi.fn(), make: vi.fn() }),
  });
  s.start();
  await ready(s);
  expect(opened[0].requests[0]).toEqual({ op: "load", indexURL: "u/", integrity: "sha", memory: "u/memory.bin" });
  expect(memory.make).toHaveBeenCalledTimes(made);
  if (made) expect(memory.make).toHaveBeenCalledWith(open, "sha");
  // Stop still ends the session's own runtime.
  s.restart();
  expect(opened[0].disposed).toBe(true);
});
