// Test support: a runtime held in memory. Globals and the root directory's files are plain
// maps; each script is answered by `run`, which sees the globals bound so far. Every
// operation is a mock, so a test can inspect its calls or make it fail.
import { vi } from "vitest";
import type { PyodideRuntime } from "../protocol/runtimeHandle";

type Script = (source: string, globals: ReadonlyMap<string, string>) => Promise<unknown>;

export function fakeRuntime(run: Script = async () => undefined) {
  const globals = new Map<string, string>();
  // The root's entries by name: files with their contents, and directories.
  const files = new Map<string, Uint8Array | Blob>();
  const dirs = new Set<string>();
  const name = (path: string) => path.replace(/^\//, "");
  const runtime: PyodideRuntime = {
    setGlobal: vi.fn(async (key: string, value: string) => void globals.set(key, value)),
    runPythonAsync: vi.fn((source: string) => run(source, globals)),
    FS: {
      writeFile: vi.fn(async (path: string, data: Uint8Array | Blob) => void files.set(name(path), data)),
      readdir: vi.fn(async () => [".", "..", ...files.keys(), ...dirs]),
      isFile: vi.fn(async (path: string) => files.has(name(path))),
      unlink: vi.fn(async (path: string) => void files.delete(name(path))),
    },
  };
  return { runtime, globals, files, dirs };
}
