// A channel to a fresh runtime in its own dedicated worker.
import type { RequestEnvelope, ResponseEnvelope, RuntimeChannel, RuntimeRequest } from "./protocol";

export function openWorkerChannel(): RuntimeChannel {
  const worker = new Worker(new URL("./worker.ts", import.meta.url), { type: "module" });
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: Error) => void }>();
  let nextId = 1;

  worker.onmessage = (event: MessageEvent<ResponseEnvelope>) => {
    const response = event.data;
    const waiter = pending.get(response?.id);
    if (!waiter) return;
    pending.delete(response.id);
    if (response.ok) waiter.resolve(response.value);
    else waiter.reject(new Error(response.error));
  };
  // A worker that cannot start or dies answers every pending call with the failure.
  worker.onerror = (event) => {
    const error = new Error(event.message || "the Python runtime worker failed");
    for (const waiter of pending.values()) waiter.reject(error);
    pending.clear();
  };

  return {
    call(request: RuntimeRequest) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        const envelope: RequestEnvelope = { ...request, id };
        // A file's bytes move to the worker rather than being copied there.
        worker.postMessage(envelope, request.op === "writeFile" ? [request.data.buffer] : []);
      });
    },
    dispose() {
      pending.clear();
      worker.terminate();
    },
  };
}
