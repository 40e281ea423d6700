// The operations the page needs of the Python runtime. The runtime itself lives in a
// dedicated Web Worker, so every operation is asynchronous and crosses a message channel.

export interface RuntimeFS {
  /** Bytes are written; a Blob (an attached File) is made readable there without copying it. */
  writeFile(path: string, data: Uint8Array | Blob): Promise<void>;
  readdir(path: string): Promise<string[]>;
  isFile(path: string): Promise<boolean>;
  unlink(path: string): Promise<void>;
}

export interface PyodideRuntime {
  /** Binds a global name to a text before a script runs. */
  setGlobal(name: string, value: string): Promise<void>;
  /** Runs a script in the shared global namespace; resolves to the converted value of its last expression. */
  runPythonAsync(source: string): Promise<unknown>;
  FS: RuntimeFS;
}
