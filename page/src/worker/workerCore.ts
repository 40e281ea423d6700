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

// Snapshots are kept compressed: most of a loaded runtime's memory is zeros, and the kept copy
// is read, digested and carried across processes at every start.
const squeezed = (bytes: Uint8Array<ArrayBuffer>, transform: CompressionStream | DecompressionStream) =>
  new Response(new Blob([bytes]).stream().pipeThrough(transform)).arrayBuffer().then((b) => new Uint8Array(b));

/** Reads the snapshot of a runtime's memory at an address, as kept; undefined when none is kept there. */
export type ReadMemory = (url: string) => Promise<Uint8Array<ArrayBuffer> | undefined>;

const fetchMemory: ReadMemory = async (url) => {
  const response = await fetch(url);
  return response.ok ? new Uint8Array(await response.arrayBuffer()) : undefined;
};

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
// The core's snapshots: a header (its magic number, then its own length at the third word),
// then the memory, whole pages of it and at least as much as a runtime starts with.
const SNAPSHOT_MAGIC = 0x706e7300;
const PAGE = 65536;
const STARTING_MEMORY = 20 * 1024 * 1024;

// The loader, given one of another shape, fails where nothing catches it and never settles.
function restorable(memory: Uint8Array): boolean {
  if (memory.byteLength < 16 || memory.byteOffset % 4 !== 0) return false;
  const [magic, , header] = new Uint32Array(memory.buffer, memory.byteOffset, 3);
  const heap = memory.byteLength - header;
  return magic === SNAPSHOT_MAGIC && header >= 16 && heap >= STARTING_MEMORY && heap % PAGE === 0;
}

// Where the loader writes the standard library, e.g. /lib/python312.zip.
const STDLIB = /^python\d+\.zip$/;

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

export function createRuntimeHost(importLoader: ImportLoader, readMemory: ReadMemory = fetchMemory) {
  let pyodide: PyodideApi | undefined;
  let mounts = 0;

  const ready = (): PyodideApi => {
    if (!pyodide) throw new Error("the Python runtime is not loaded");
    return pyodide;
  };

  // A snapshot that cannot be restored costs only the time it took: the interpreter then
  // starts afresh.
  async function start(loadPyodide: LoadPyodide, indexURL: string, memory?: Uint8Array<ArrayBuffer>) {
    if (memory && !restorable(memory)) console.warn("The runtime's kept memory is not a snapshot; starting afresh");
    else if (memory) {
      const restored = await loadPyodide({ indexURL, _loadSnapshot: memory }).catch((error: unknown) => {
        console.warn("The runtime's kept memory could not be restored; starting afresh:", error);
      });
      // The loader keeps its options as long as the runtime lives, and the memory with them:
      // tens of megabytes it has already copied into the heap. Moved out, they are freed.
      structuredClone(memory.buffer, { transfer: [memory.buffer] });
      if (restored) {
        // The loader only logs a standard library it could not fetch; starting afresh fails on
        // it, but a restored interpreter would run on without it.
        if (!restored.FS.readdir("/lib").some((name) => STDLIB.test(name))) {
          throw new Error("the runtime's standard library is not available");
        }
        pyodide = restored;
        return "restored";
      }
    }
    pyodide = await loadPyodide({ indexURL });
    return "started";
  }

  async function handle(request: RuntimeRequest): Promise<unknown> {
    switch (request.op) {
      case "load": {
        // Read while the loader is fetched and evaluated; a memory that cannot be read or expanded is none.
        const memory = request.memory
          ? readMemory(request.memory)
              .then((kept) => kept && squeezed(kept, new DecompressionStream("gzip")))
              .catch(() => undefined)
          : undefined;
        const loadPyodide = await importLoader(request.indexURL, request.integrity);
        const how = await start(loadPyodide, request.indexURL, await memory);
        // Pyodide starts in /home/pyodide; attached files belong in the root, where Python
        // opens them by name and where clearing the conversation looks for them.
        ready().FS.chdir("/");
        return how;
      }
      case "snapshot": {
        // Taken before anything else runs, so it holds nothing but the loaded interpreter. The
        // snapshot option changes how the runtime reaches JavaScript, so this one is used for nothing else.
        const loadPyodide = await importLoader(request.indexURL, request.integrity);
        const made = await loadPyodide({ indexURL: request.indexURL, _makeSnapshot: true });
        return squeezed(made.makeMemorySnapshot() as Uint8Array<ArrayBuffer>, new CompressionStream("gzip"));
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
