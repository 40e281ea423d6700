// Loads Pyodide's loader script in the worker. The bytes are checked against the pinned
// digest by fetch itself before anything evaluates them.
import type { ImportLoader, LoadPyodide } from "./workerCore";

/**
 * Why fetching the loader failed: fetch reports a refused digest and an unreachable server
 * alike, so a plain request (whose body is never used) tells them apart.
 */
async function whyUnfetched(url: string): Promise<string> {
  try {
    const probe = await fetch(url, { method: "HEAD", cache: "no-store" });
    if (probe.ok) return "the runtime's loader does not match its pinned digest";
    return `the runtime's loader is not available (status ${probe.status})`;
  } catch {
    return "the network cannot be reached";
  }
}

export const browserImportLoader: ImportLoader = async (indexURL, integrity) => {
  const url = `${indexURL}pyodide.js`;
  let response: Response;
  try {
    response = await fetch(url, { integrity });
  } catch (error) {
    throw new Error(await whyUnfetched(url), { cause: error });
  }
  if (!response.ok) throw new Error(`loader request failed with status ${response.status}`);
  const verified = await response.blob();
  // Module workers have no importScripts; the loader also runs as a module, and it
  // publishes its entry point on globalThis either way.
  const blobUrl = URL.createObjectURL(new Blob([verified], { type: "text/javascript" }));
  try {
    await import(/* @vite-ignore */ blobUrl);
  } finally {
    URL.revokeObjectURL(blobUrl);
  }
  const loadPyodide = (globalThis as { loadPyodide?: LoadPyodide }).loadPyodide;
  if (typeof loadPyodide !== "function") throw new Error("loadPyodide is not defined");
  return loadPyodide;
};
