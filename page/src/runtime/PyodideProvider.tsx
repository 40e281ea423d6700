// Offers every view the runtime handle and whether loading is still under way, and the
// controls that replace the runtime (Stop, Retry, Clear conversation).
import { createContext, useContext, useEffect, useMemo, useSyncExternalStore, type ReactNode } from "react";
import { useSettingsStore } from "../state/settingsStore";
import { runtimeDistribution } from "./distribution";
import { openRuntimeChannel } from "./openChannel";
import { createRuntimeFiles } from "./runtimeFiles";
import { createRuntimeSession, type RuntimeSession } from "./runtimeSession";
import type { PyodideRuntime } from "../protocol/runtimeHandle";
import type { Host } from "../bridge/host";

export interface PyodideContextValue {
  pyodide: PyodideRuntime | undefined;
  isLoading: boolean;
}

export const PyodideContext = createContext<PyodideContextValue | undefined>(undefined);

export interface RuntimeControls {
  /** Ends whatever runs and loads a fresh runtime with the attached files (Stop, Retry). */
  restart: () => void;
  /** Loads a fresh runtime with nothing of the old one (Clear conversation). */
  reset: () => void;
  /** Why the last series of loading attempts failed; absent while loading or ready. */
  loadError: unknown;
}

const noProvider = () => {
  throw new Error("the runtime controls are used outside a PyodideProvider");
};
export const RuntimeControlsContext = createContext<RuntimeControls>({
  restart: noProvider,
  reset: noProvider,
  loadError: undefined,
});

/** The page's runtime session, made where the page is assembled; the host keeps its files. */
export function pageRuntimeSession(host: Pick<Host, "storeRuntimeFile">): RuntimeSession {
  const files = createRuntimeFiles(host);
  return createRuntimeSession({
    openChannel: () => openRuntimeChannel(files),
    distribution: runtimeDistribution,
    explainFailure: files.explainFailure,
    memory: files.memory,
  });
}

export function PyodideProvider({ children, session }: { children: ReactNode; session: RuntimeSession }) {
  useEffect(() => {
    session.start();
    return () => session.dispose();
  }, [session]);
  // Whether code may use the network is fixed when a runtime starts; a change needs a fresh one.
  useEffect(
    () =>
      useSettingsStore.subscribe((settings, previous) => {
        if (settings.allowCodeNetwork !== previous.allowCodeNetwork) session.restart();
      }),
    [session],
  );
  const state = useSyncExternalStore(session.subscribe, session.getState);

  const value = useMemo<PyodideContextValue>(
    () =>
      state.kind === "ready" ? { pyodide: state.runtime, isLoading: false } : { pyodide: undefined, isLoading: true },
    [state],
  );
  const controls = useMemo<RuntimeControls>(
    () => ({
      restart: session.restart,
      reset: session.reset,
      loadError: state.kind === "failed" ? state.error : undefined,
    }),
    [session, state],
  );

  return (
    <PyodideContext.Provider value={value}>
      <RuntimeControlsContext.Provider value={controls}>{children}</RuntimeControlsContext.Provider>
    </PyodideContext.Provider>
  );
}

export function usePyodide(): PyodideContextValue {
  const context = useContext(PyodideContext);
  if (!context) throw new Error("usePyodide must be used within a PyodideProvider");
  return context;
}

export const useRuntimeControls = (): RuntimeControls => useContext(RuntimeControlsContext);
