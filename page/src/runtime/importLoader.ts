// Loads Pyodide's loader script in the worker. The bytes are checked against the pinned
// digest by fetch itself before anything evaluates them.
import type { ImportLoader, LoadPyodide } from "./workerCore";

export const browserImportLoader: ImportLoader = async (indexURL, integrity) => {
  const response = await fetch(`${indexURL}pyodide.js`, { integrity });
  if (!response.ok) throw new Error(`loader request failed with status ${response.status}`);
  const verified = await response.blob();
  // Module workers have no importScripts; the loader also runs as a module, and it
  // publishes its entry point on globalThis either way.
  const url = URL.createObjectURL(new Blob([verified], { type: "text/javascript" }));
  try {
    await import(/* @vite-ignore */ url);
  } finally {
    URL.revokeObjectURL(url);
  }
  const loadPyodide = (globalThis as { loadPyodide?: LoadPyodide }).loadPyodide;
  if (typeof loadPyodide !== "function") throw new Error("loadPyodide is not defined");
  return loadPyodide;
};
