// A channel to a fresh runtime in its own dedicated worker.
import { isRelayRequest, LOADING_OPS } from "../protocol/relay";
import { answerRelay, isUnder, PACKAGE_INDEX_PREFIXES } from "./answerRelay";
import {
  RuntimeStoppedError,
  type RequestEnvelope,
  type ResponseEnvelope,
  type RuntimeChannel,
  type RuntimeRequest,
} from "../protocol/messages";
import type { FetchRuntimeFile, RuntimeFiles } from "./runtimeFiles";
import workerUrl from "../worker/worker.ts?worker&url";

type Waiter = { resolve: (v: unknown) => void; reject: (e: Error) => void };

/** "allowed" starts the worker without the host's network lock on its script. */
export type NetworkAccess = "locked" | "allowed";

export function openWorkerChannel(
  files: Pick<RuntimeFiles, "fetcher">,
  network: NetworkAccess = "locked",
): RuntimeChannel {
  const worker = new Worker(network === "allowed" ? `${workerUrl}?network=allowed` : workerUrl, { type: "module" });
  // The page fetches for the worker only while a loading operation is under way, and only
  // from the distribution being loaded and the package index.
  let loadingCalls = 0;
  const admitted = [...PACKAGE_INDEX_PREFIXES];
  const admits = (url: string) => loadingCalls > 0 && admitted.some((prefix) => isUnder(url, prefix));
  // What the relay fetches with: the files of the distribution being loaded.
  let fetchFile: FetchRuntimeFile = () => Promise.reject(new Error("no runtime distribution is loading"));
  const pending = new Map<number, Waiter>();
  let nextId = 1;
  let disposed = false;

  const rejectAll = (error: Error) => {
    for (const waiter of pending.values()) waiter.reject(error);
    pending.clear();
  };

  worker.onmessage = (event: MessageEvent<ResponseEnvelope>) => {
    if (isRelayRequest(event.data)) {
      void answerRelay(event.data, admits, fetchFile).then(({ reply, transfer }) =>
        worker.postMessage(reply, transfer),
      );
      return;
    }
    const response = event.data;
    const waiter = pending.get(response?.id);
    if (!waiter) return;
    pending.delete(response.id);
    if (response.ok) waiter.resolve(response.value);
    else waiter.reject(new Error(response.error));
  };
  // A worker that cannot start or dies answers every pending call with the failure, and every
  // later call at once: it would never answer them.
  worker.onerror = (event) => {
    disposed = true;
    worker.terminate();
    rejectAll(new Error(event.message || "the Python runtime worker failed"));
  };

  return {
    call(request: RuntimeRequest) {
      // A terminated worker drops messages silently; the call must still get its answer.
      if (disposed) return Promise.reject(new RuntimeStoppedError());
      const id = nextId++;
      const answered = new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        const envelope: RequestEnvelope = { ...request, id };
        // Bytes move to the worker rather than being copied; a File is handed over to be read lazily.
        const moved = request.op === "writeFile" && request.data instanceof Uint8Array ? [request.data.buffer] : [];
        worker.postMessage(envelope, moved);
      });
      if (!LOADING_OPS.has(request.op)) return answered;
      if (request.op === "load" || request.op === "snapshot") {
        admitted.push(request.indexURL);
        fetchFile = files.fetcher(request.indexURL);
      }
      loadingCalls++;
      const over = () => void loadingCalls--;
      answered.then(over, over);
      return answered;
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
