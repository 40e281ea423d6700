// The runtime as it is when a step needs it, never a handle kept from earlier: Stop, Retry,
// the network setting and Clear conversation all replace it.
import type { PyodideRuntime } from "../protocol/runtimeHandle";
import type { RuntimeState } from "../runtime/runtimeSession";
import { errorText } from "../utils/errorText";

export interface RuntimeSource {
  getState(): RuntimeState;
  subscribe(listener: () => void): () => void;
  /** Ends the current runtime and loads a fresh one with the attached files. */
  restart(): void;
  /** Ends the current runtime and loads a fresh one without any of its files. */
  reset(): void;
}

export const RUNTIME_LOADING_TEXT = "the Python environment is still loading";

function failedText(error: unknown): string {
  return `the Python environment failed to load: ${errorText(error)}`;
}

/** The ready runtime now; fails at once while it loads or after it failed. */
export function runtimeNow(source: RuntimeSource): PyodideRuntime {
  const state = source.getState();
  if (state.kind === "ready") return state.runtime;
  throw new Error(state.kind === "failed" ? failedText(state.error) : RUNTIME_LOADING_TEXT);
}

/** The current runtime once it is ready, waiting while a fresh one loads; fails once loading failed. */
export function readyRuntime(source: RuntimeSource): Promise<PyodideRuntime> {
  return new Promise((resolve, reject) => {
    const settle = () => {
      const state = source.getState();
      if (state.kind === "loading") return false;
      if (state.kind === "ready") resolve(state.runtime);
      else reject(new Error(failedText(state.error)));
      return true;
    };
    if (settle()) return;
    const unsubscribe = source.subscribe(() => {
      if (settle()) unsubscribe();
    });
  });
}
