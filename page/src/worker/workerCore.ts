// The runtime's side of the protocol, free of worker globals so that Node tests can drive
// it with the real Pyodide core.
import type { RuntimeRequest } from "../protocol/messages";

/** The subset of Pyodide's API the runtime uses. */
export interface PyodideApi {
  loadPackage(
    names: string[],
    options: { messageCallback: (msg: string) => void; errorCallback: (msg: string) => void },
  ): Promise<unknown>;
  pyimport(name: string): { install(requirement: string): Promise<unknown>; destroy(): void };
  globals: { set(name: string, value: unknown): void };
  runPythonAsync(source: string): Promise<unknown>;
  /** Only in a runtime loaded to be snapshot. */
  makeMemorySnapshot(): Uint8Array;
  FS: {
    writeFile(path: string, data: Uint8Array): void;
    readdir(path: string): string[];
    stat(path: string): { mode: number };
    isFile(mode: number): boolean;
    unlink(path: string): void;
    chdir(path: string): void;
    mkdirTree(path: string): void;
    symlink(target: string, path: string): void;
    mount(type: unknown, options: { blobs: { name: string; data: Blob }[] }, mountpoint: string): void;
    filesystems: { WORKERFS: unknown };
  };
}

export type LoadPyodide = (options: {
  indexURL: string;
  /** A snapshot to start from instead of initialising the interpreter. */
  _loadSnapshot?: Uint8Array;
  _makeSnapshot?: boolean;
}) => Promise<PyodideApi>;

/** Fetches the loader, checks it against the digest, and returns its entry point. */
export type ImportLoader = (indexURL: string, integrity: string) => Promise<LoadPyodide>;

interface PyProxyLike {
  toJs(options: object): unknown;
  destroy(): void;
}

function isPyProxy(value: unknown): value is PyProxyLike {
  return (
    typeof value === "object" &&
    value !== null &&
    typeof (value as PyProxyLike).toJs === "function" &&
    typeof (value as PyProxyLike).destroy === "function"
  );
}

// Values cross the message channel by structured cloning, so Python objects are converted
// here and their proxies released at once.
function toTransferable(value: unknown): unknown {
  if (!isPyProxy(value)) return value;
  try {
    return value.toJs({ create_pyproxies: false, dict_converter: Object.fromEntries });
  } finally {
    value.destroy();
  }
}

// Where attached files are mounted; each gets a directory of its own, since a mount's file
// list is fixed.
const MOUNT_ROOT = "/mnt/attached";

/**
 * Makes a Blob (an attached File) readable at `path` without copying it into the runtime's
 * memory: the worker file system reads its slices on demand. The name in the working
 * directory is a link to the mounted file, so it lists, tests and deletes like any file.
 */
function mountLazily(fs: PyodideApi["FS"], path: string, data: Blob, mountNumber: number): void {
  const dir = `${MOUNT_ROOT}/${mountNumber}`;
  const name = path.split("/").pop() || "data";
  fs.mkdirTree(dir);
  fs.mount(fs.filesystems.WORKERFS, { blobs: [{ name, data }] }, dir);
  try {
    fs.unlink(path);
  } catch {
    // Nothing to replace.
  }
  fs.symlink(`${dir}/${name}`, path);
}

export function createRuntimeHost(importLoader: ImportLoader) {
  let pyodide: PyodideApi | undefined;
  let mounts = 0;

  const ready = (): PyodideApi => {
    if (!pyodide) throw new Error("the Python runtime is not loaded");
    return pyodide;
  };

  // A snapshot that cannot be restored costs only the time it took: the interpreter then
  // starts afresh.
  async function start(loadPyodide: LoadPyodide, indexURL: string, memory?: Uint8Array) {
    if (memory) {
      try {
        pyodide = await loadPyodide({ indexURL, _loadSnapshot: memory });
        return "restored";
      } catch (error) {
        console.warn("The runtime's kept memory could not be restored; starting afresh:", error);
      }
    }
    pyodide = await loadPyodide({ indexURL });
    return "started";
  }

  async function handle(request: RuntimeRequest): Promise<unknown> {
    switch (request.op) {
      case "load": {
        const loadPyodide = await importLoader(request.indexURL, request.integrity);
        const how = await start(loadPyodide, request.indexURL, request.memory);
        // Pyodide starts in /home/pyodide; attached files belong in the root, where Python
        // opens them by name and where clearing the conversation looks for them.
        ready().FS.chdir("/");
        return how;
      }
      case "snapshot": {
        // Taken before anything else runs, so it holds nothing but the loaded interpreter. The
        // snapshot option changes how the runtime reaches JavaScript, so this one is used for nothing else.
        const loadPyodide = await importLoader(request.indexURL, request.integrity);
        return (await loadPyodide({ indexURL: request.indexURL, _makeSnapshot: true })).makeMemorySnapshot();
      }
      case "loadPackage": {
        // loadPackage resolves even when a package could not be fetched; only its error
        // callback tells, so a reported error fails the call.
        const errors: string[] = [];
        await ready().loadPackage(request.names, {
          messageCallback: () => {},
          errorCallback: (msg) => errors.push(msg),
        });
        if (errors.length > 0) throw new Error(errors.join("\n"));
        return undefined;
      }
      case "micropipInstall": {
        const micropip = ready().pyimport("micropip");
        try {
          await micropip.install(request.requirement);
        } finally {
          micropip.destroy();
        }
        return undefined;
      }
      case "setGlobal":
        ready().globals.set(request.name, request.value);
        return undefined;
      case "runPythonAsync":
        return toTransferable(await ready().runPythonAsync(request.source));
      case "writeFile": {
        const fs = ready().FS;
        if (request.data instanceof Blob) mountLazily(fs, request.path, request.data, ++mounts);
        else fs.writeFile(request.path, request.data);
        return undefined;
      }
      case "readdir":
        return ready().FS.readdir(request.path);
      case "isFile": {
        // FS.isFile takes a mode; given a path it silently answers false.
        const fs = ready().FS;
        return fs.isFile(fs.stat(request.path).mode);
      }
      case "unlink":
        ready().FS.unlink(request.path);
        return undefined;
    }
  }

  return { handle };
}
