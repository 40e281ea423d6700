// Loads Pyodide's loader script in the worker. The bytes are checked against the pinned
// digest by fetch itself before anything evaluates them.
import type { ImportLoader, LoadPyodide } from "./workerCore";

/**
 * Why fetching a script failed: fetch reports a refused digest and an unreachable server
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

// Module workers have no importScripts; both scripts also run as modules, and they publish
// their entry points on globalThis either way. They are imported from the fetched bytes: the
// worker's policy refuses scripts from the distribution's address.
async function importScript(url: string, integrity?: string): Promise<void> {
  let response: Response;
  try {
    response = await fetch(url, integrity ? { integrity } : {});
  } catch (error) {
    // The page's relay names a wrong digest itself when it checks the file.
    const named = error instanceof Error && /pinned digest$/.test(error.message);
    throw new Error(named ? error.message : await whyUnfetched(url), { cause: error });
  }
  if (!response.ok) throw new Error(`request for ${url} failed with status ${response.status}`);
  const blobUrl = URL.createObjectURL(new Blob([await response.blob()], { type: "text/javascript" }));
  try {
    await import(/* @vite-ignore */ blobUrl);
  } finally {
    URL.revokeObjectURL(blobUrl);
  }
}

export const browserImportLoader: ImportLoader = async (indexURL, integrity) => {
  await importScript(`${indexURL}pyodide.js`, integrity);
  const loadPyodide = (globalThis as { loadPyodide?: LoadPyodide }).loadPyodide;
  if (typeof loadPyodide !== "function") throw new Error("loadPyodide is not defined");
  // The loader skips its own import of the runtime's module once its entry point is there.
  await importScript(`${indexURL}pyodide.asm.js`);
  return loadPyodide;
};
