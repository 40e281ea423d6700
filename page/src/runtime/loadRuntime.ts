// Loading the Python runtime: at most four attempts, each in a fresh runtime, 1000 ms
// apart after each failure.
import { createRuntimeClient } from "./client";
import type { RuntimeChannel } from "../protocol/messages";
import type { PyodideRuntime } from "../protocol/runtimeHandle";

// xlrd reads .xls workbooks for pandas.
export const RUNTIME_PACKAGES = ["micropip", "pandas", "numpy", "matplotlib", "xlrd"];
// Not in the distribution's package list; installed from the package index, pinned. openpyxl
// reads .xlsx/.xlsm workbooks for pandas; et-xmlfile is its one dependency.
export const MICROPIP_REQUIREMENTS = ["plotly==5.22.0", "seaborn==0.13.2", "et-xmlfile==1.1.0", "openpyxl==3.1.2"];
export const RETRY_DELAY_MS = 1000;

/** What a freshly loaded runtime gets before it is ready. */
export type PackageStep = (channel: RuntimeChannel) => Promise<void>;

export const installRuntimePackages: PackageStep = async (channel) => {
  await channel.call({ op: "loadPackage", names: RUNTIME_PACKAGES });
  for (const requirement of MICROPIP_REQUIREMENTS) {
    await channel.call({ op: "micropipInstall", requirement });
  }
};

export interface LoadRuntimeOptions {
  openChannel: () => Promise<RuntimeChannel>;
  indexURL: string;
  integrity: string;
  /** The package step; the runtime's packages unless a test build skips them. */
  installPackages?: PackageStep;
  /** Where a snapshot of a loaded runtime's memory may be kept, to start each attempt from. */
  memory?: () => Promise<string>;
  /** `afresh` when the interpreter was initialised rather than restored from memory. */
  onReady: (runtime: PyodideRuntime, afresh: boolean) => void;
  /** Called with the last attempt's error once every attempt has failed. */
  onFailed?: (error: unknown) => void;
  /** Lets the caller abandon loading (the provider went away). */
  isCancelled?: () => boolean;
  delay?: (ms: number) => Promise<void>;
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Whether the interpreter started afresh.
async function attempt(channel: RuntimeChannel, options: LoadRuntimeOptions): Promise<boolean> {
  const memory = await options.memory?.();
  const { indexURL, integrity } = options;
  const how = await channel.call({ op: "load", indexURL, integrity, ...(memory ? { memory } : {}) });
  await (options.installPackages ?? installRuntimePackages)(channel);
  return how === "started";
}

/** Resolves once the runtime is ready or every attempt has failed; never rejects. */
export async function loadRuntime(options: LoadRuntimeOptions, retries = 3): Promise<void> {
  const cancelled = options.isCancelled ?? (() => false);
  const delay = options.delay ?? wait;
  for (let left = retries; ; left--) {
    let channel: RuntimeChannel | undefined;
    try {
      channel = await options.openChannel();
      const afresh = await attempt(channel, options);
      if (cancelled()) {
        channel.dispose();
        return;
      }
      options.onReady(createRuntimeClient(channel), afresh);
      return;
    } catch (error) {
      // What a failed attempt set up is abandoned; the next one starts afresh.
      channel?.dispose();
      if (cancelled()) return;
      console.error("Failed to load Pyodide:", error);
      if (left <= 0) {
        console.error("Failed to load Pyodide after multiple attempts.");
        options.onFailed?.(error);
        return;
      }
      console.log(`Retrying to load Pyodide... (${left} attempts left)`);
      await delay(RETRY_DELAY_MS);
      if (cancelled()) return;
    }
  }
}
