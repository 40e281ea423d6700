// Offers every view the runtime handle and whether loading is still under way.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { pyodideIndexUrl, pyodideLoaderIntegrity } from "../settings";
import { loadRuntime } from "./loadRuntime";
import { openRuntimeChannel } from "./openChannel";
import type { PyodideContextValue } from "./types";

export const PyodideContext = createContext<PyodideContextValue | undefined>(undefined);

const LOADING: PyodideContextValue = { pyodide: undefined, isLoading: true };

export function PyodideProvider({ children }: { children: ReactNode }) {
  const [value, setValue] = useState<PyodideContextValue>(LOADING);

  useEffect(() => {
    let cancelled = false;
    void loadRuntime({
      openChannel: openRuntimeChannel,
      indexURL: pyodideIndexUrl,
      integrity: pyodideLoaderIntegrity,
      onReady: (pyodide) => setValue({ pyodide, isLoading: false }),
      isCancelled: () => cancelled,
    });
    return () => {
      cancelled = true;
    };
  }, []);

  return <PyodideContext.Provider value={value}>{children}</PyodideContext.Provider>;
}

export function usePyodide(): PyodideContextValue {
  const context = useContext(PyodideContext);
  if (!context) throw new Error("usePyodide must be used within a PyodideProvider");
  return context;
}
