import { afterEach, describe, expect, it, vi } from "vitest";
import { RuntimeStoppedError } from "../protocol/messages";
import type { RuntimeFiles } from "./runtimeFiles";
import { openWorkerChannel } from "./workerChannel";

class FakeWorker {
  static last: FakeWorker;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  posted: unknown[] = [];
  terminated = false;
  constructor() {
    FakeWorker.last = this;
  }
  postMessage(message: unknown) {
    this.posted.push(message);
  }
  terminate() {
    this.terminated = true;
  }
}

describe("a worker channel whose worker fails", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("rejects the pending call with the failure and every later call at once", async () => {
    vi.stubGlobal("Worker", FakeWorker);
    const files: Pick<RuntimeFiles, "fetcher"> = { fetcher: () => vi.fn() };
    const channel = openWorkerChannel(files);
    const pending = channel.call({ op: "runPythonAsync", source: "1" });
    FakeWorker.last.onerror?.({ message: "worker script failed to load" } as ErrorEvent);

    await expect(pending).rejects.toThrow("worker script failed to load");
    expect(FakeWorker.last.terminated).toBe(true);
    await expect(channel.call({ op: "runPythonAsync", source: "2" })).rejects.toBeInstanceOf(RuntimeStoppedError);
    expect(FakeWorker.last.posted).toHaveLength(1);
  });
});
