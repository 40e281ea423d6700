// A channel to a fresh runtime in its own dedicated worker.
import {
  RuntimeStoppedError,
  type RequestEnvelope,
  type ResponseEnvelope,
  type RuntimeChannel,
  type RuntimeRequest,
} from "./protocol";

type Waiter = { resolve: (v: unknown) => void; reject: (e: Error) => void };

export function openWorkerChannel(): RuntimeChannel {
  const worker = new Worker(new URL("./worker.ts", import.meta.url), { type: "module" });
  const pending = new Map<number, Waiter>();
  let nextId = 1;
  let disposed = false;

  const rejectAll = (error: Error) => {
    for (const waiter of pending.values()) waiter.reject(error);
    pending.clear();
  };

  worker.onmessage = (event: MessageEvent<ResponseEnvelope>) => {
    const response = event.data;
    const waiter = pending.get(response?.id);
    if (!waiter) return;
    pending.delete(response.id);
    if (response.ok) waiter.resolve(response.value);
    else waiter.reject(new Error(response.error));
  };
  // A worker that cannot start or dies answers every pending call with the failure.
  worker.onerror = (event) => rejectAll(new Error(event.message || "the Python runtime worker failed"));

  return {
    call(request: RuntimeRequest) {
      // A terminated worker drops messages silently; the call must still get its answer.
      if (disposed) return Promise.reject(new RuntimeStoppedError());
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        const envelope: RequestEnvelope = { ...request, id };
        worker.postMessage(envelope);
      });
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      // Terminating ends a running script at once, which nothing inside Python can refuse.
      worker.terminate();
      rejectAll(new RuntimeStoppedError());
    },
  };
}
