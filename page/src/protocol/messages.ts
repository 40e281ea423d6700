// The messages between the page and the runtime worker: exactly the operations the page
// needs, each answered once, by request id, with a value or an error text.

export type RuntimeRequest =
  // Starts from the snapshot of a loaded runtime's memory at the address `memory` if one is
  // kept there (read through the page like the distribution's files): answers "restored" when
  // it did, "started" when the interpreter started afresh.
  | { op: "load"; indexURL: string; integrity: string; memory?: string }
  // Loads a runtime only to answer a snapshot of its memory; the worker is ended afterwards.
  | { op: "snapshot"; indexURL: string; integrity: string }
  | { op: "loadPackage"; names: string[] }
  | { op: "micropipInstall"; requirement: string }
  | { op: "setGlobal"; name: string; value: string }
  | { op: "runPythonAsync"; source: string }
  // A Blob (an attached File) is mounted to be read lazily; bytes are written.
  | { op: "writeFile"; path: string; data: Uint8Array | Blob }
  | { op: "readdir"; path: string }
  | { op: "isFile"; path: string }
  | { op: "unlink"; path: string };

export type RuntimeOp = RuntimeRequest["op"];

export type RequestEnvelope = RuntimeRequest & { id: number };

export type ResponseEnvelope = { id: number; ok: true; value: unknown } | { id: number; ok: false; error: string };

/** One way to reach a runtime: a worker, or an in-process host in tests. */
export interface RuntimeChannel {
  call(request: RuntimeRequest): Promise<unknown>;
  /** Ends the runtime at once, whatever it runs; pending and later calls reject with RuntimeStoppedError. */
  dispose(): void;
}

/** The runtime a call went to was ended (Stop, Clear conversation, or a failed attempt). */
export class RuntimeStoppedError extends Error {
  constructor() {
    super("the Python runtime was stopped");
    this.name = "RuntimeStoppedError";
  }
}
