// The page's one runtime over time: loading, ready, or failed after a whole series of
// attempts. Stop and Retry replace it with a fresh one that gets the attached files again;
// Clear conversation replaces it with one that has nothing of the old.
import type { Distribution } from "./distribution";
import { loadRuntime, type LoadRuntimeOptions } from "./loadRuntime";
import type { RuntimeMemory } from "./runtimeMemory";
import type { RuntimeChannel } from "../protocol/messages";
import type { PyodideRuntime } from "../protocol/runtimeHandle";

export type RuntimeState =
  { kind: "loading" } | { kind: "ready"; runtime: PyodideRuntime } | { kind: "failed"; error: unknown };

export interface RuntimeSessionOptions {
  openChannel: () => Promise<RuntimeChannel>;
  distribution: () => Promise<Distribution>;
  delay?: LoadRuntimeOptions["delay"];
  /** What a failed series of attempts tells the user, given the last attempt's error. */
  explainFailure?: (error: unknown) => unknown;
  /** The kept memory of runtimes loaded from `indexURL`; made once one starts afresh. */
  memory?: (indexURL: string) => RuntimeMemory;
}

export interface RuntimeSession {
  getState(): RuntimeState;
  subscribe(listener: () => void): () => void;
  /** Starts loading unless a runtime is already loading, ready or failed. */
  start(): void;
  /** Ends the current runtime at once and loads a fresh one with the attached files. */
  restart(): void;
  /** Ends the current runtime and loads a fresh one without any of its files. */
  reset(): void;
  /** Ends the current runtime; a later start loads a fresh one. */
  dispose(): void;
}

export function createRuntimeSession(options: RuntimeSessionOptions): RuntimeSession {
  let state: RuntimeState = { kind: "loading" };
  let generation = 0;
  let started = false;
  let channel: RuntimeChannel | undefined;
  // Every file written into the runtime, by name, to write into the next one.
  const files = new Map<string, Uint8Array | Blob>();
  const listeners = new Set<() => void>();

  const set = (next: RuntimeState) => {
    state = next;
    for (const listener of listeners) listener();
  };

  // Records what is written so that a fresh runtime can get it again.
  const remembering = (runtime: PyodideRuntime): PyodideRuntime => ({
    ...runtime,
    FS: {
      ...runtime.FS,
      writeFile: async (path, data) => {
        await runtime.FS.writeFile(path, data);
        files.set(path, data);
      },
      unlink: async (path) => {
        await runtime.FS.unlink(path);
        files.delete(path);
      },
    },
  });

  async function publish(mine: number, runtime: PyodideRuntime) {
    for (const [path, data] of files) {
      try {
        await runtime.FS.writeFile(path, data);
      } catch (error) {
        console.error(`Failed to write ${path} into the new Python runtime:`, error);
      }
    }
    if (mine === generation) set({ kind: "ready", runtime: remembering(runtime) });
  }

  async function load(mine: number) {
    const distribution = await options.distribution();
    const current = () => mine === generation;
    const memory = options.memory?.(distribution.indexURL);
    await loadRuntime({
      ...distribution,
      memory: memory?.address,
      openChannel: async () => {
        const opened = await options.openChannel();
        if (current()) channel = opened;
        else opened.dispose();
        return opened;
      },
      onReady: (runtime, afresh) => {
        void publish(mine, runtime);
        // In a worker of its own: this session's channel stays the runtime's.
        if (afresh) memory?.make(options.openChannel, distribution.integrity);
      },
      onFailed: (error) => {
        if (current()) set({ kind: "failed", error: options.explainFailure?.(error) ?? error });
      },
      isCancelled: () => !current(),
      delay: options.delay,
    });
  }

  function fresh() {
    const mine = ++generation;
    channel?.dispose();
    channel = undefined;
    started = true;
    set({ kind: "loading" });
    void load(mine).catch((error: unknown) => {
      if (mine === generation) set({ kind: "failed", error });
    });
  }

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      if (!started) fresh();
    },
    restart: fresh,
    reset() {
      files.clear();
      fresh();
    },
    dispose() {
      generation++;
      channel?.dispose();
      channel = undefined;
      started = false;
    },
  };
}
