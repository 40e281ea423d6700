// A snapshot of a runtime's memory just after it loaded, kept on this computer beside the
// runtime's files: a later runtime restores it instead of initialising the interpreter, which
// takes seconds. It is kept under its digest like the other files, so the host checks it when
// it is stored and whenever it is read, and its name holds what it was made from: a runtime
// never restores the memory of another core or distribution.
import type { RuntimeChannel } from "../protocol/messages";
import type { KeptFiles } from "./keptFiles";

export interface RuntimeMemory {
  /** Where the runtime asks for it: under the distribution's address, by its name. */
  address(): Promise<string>;
  /** The kept snapshot; 404 when there is none, or the host found it damaged. */
  read(): Promise<Response>;
  /** Makes a snapshot in a runtime of its own and keeps it; one at a time. */
  make(openChannel: () => Promise<RuntimeChannel>, integrity: string): void;
}

const hex = (digest: ArrayBuffer) =>
  Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
const sha256 = async (bytes: Uint8Array<ArrayBuffer>) => hex(await crypto.subtle.digest("SHA-256", bytes));

/** The file name of the memory of a runtime loaded from `indexURL` with these core files. */
export async function memoryName(indexURL: string, core: Readonly<Record<string, string>>): Promise<string> {
  const made = new TextEncoder().encode(JSON.stringify({ indexURL, core }));
  return `python-memory-${(await sha256(made)).slice(0, 32)}.bin`;
}

export function createRuntimeMemory(
  kept: Pick<KeptFiles, "read" | "keep">,
  indexURL: string,
  core: Readonly<Record<string, string>>,
): RuntimeMemory {
  const name = memoryName(indexURL, core);
  let making = false;

  async function make(openChannel: () => Promise<RuntimeChannel>, integrity: string) {
    // The runtime that makes it runs nothing else, so the snapshot holds nothing of a conversation.
    const channel = await openChannel();
    try {
      const memory = (await channel.call({ op: "snapshot", indexURL, integrity })) as Uint8Array<ArrayBuffer>;
      kept.keep(await name, await sha256(memory), memory);
    } finally {
      channel.dispose();
    }
  }

  return {
    address: async () => `${indexURL}${await name}`,
    // Not noted as damaged when the host finds it so: a fresh one is made, and loading never fails for it.
    read: async () => (await kept.read(await name)) ?? new Response(null, { status: 404 }),
    make(openChannel, integrity) {
      if (making) return;
      making = true;
      make(openChannel, integrity)
        .catch((error: unknown) => console.error("Could not keep the runtime's memory on this computer:", error))
        .finally(() => (making = false));
    },
  };
}
