// Loading the Python runtime: at most four attempts, 1000 ms apart after each failure. An
// attempt whose interpreter loaded but whose packages did not all install keeps that
// interpreter for the next one, which installs only what is missing: loading another costs
// seconds and, until the engine lets go of the old one, its memory twice over.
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

interface Loaded {
  channel: RuntimeChannel;
  afresh: boolean;
}

// Whether the interpreter started afresh.
async function load(channel: RuntimeChannel, options: LoadRuntimeOptions): Promise<boolean> {
  const memory = await options.memory?.();
  const { indexURL, integrity } = options;
  const how = await channel.call({ op: "load", indexURL, integrity, ...(memory ? { memory } : {}) });
  return how === "started";
}

// An interpreter that failed fatally while installing refuses everything after; the next
// attempt then starts afresh.
const answers = (channel: RuntimeChannel) =>
  channel.call({ op: "runPythonAsync", source: "None" }).then(
    () => true,
    () => false,
  );

/** Resolves once the runtime is ready or every attempt has failed; never rejects. */
export async function loadRuntime(options: LoadRuntimeOptions, retries = 3): Promise<void> {
  const cancelled = options.isCancelled ?? (() => false);
  const delay = options.delay ?? wait;
  // The channel of this attempt, and what it loaded once it has.
  let opened: RuntimeChannel | undefined;
  let loaded: Loaded | undefined;
  const abandon = () => {
    opened?.dispose();
    opened = loaded = undefined;
  };
  for (let left = retries; ; left--) {
    try {
      if (loaded && !(await answers(loaded.channel))) abandon();
      if (!loaded) {
        opened = await options.openChannel();
        loaded = { channel: opened, afresh: await load(opened, options) };
      }
      await (options.installPackages ?? installRuntimePackages)(loaded.channel);
      if (cancelled()) return abandon();
      options.onReady(createRuntimeClient(loaded.channel), loaded.afresh);
      return;
    } catch (error) {
      // A runtime that did not load is abandoned; one that loaded is kept for the next attempt.
      if (!loaded) abandon();
      if (cancelled()) return abandon();
      console.error("Failed to load Pyodide:", error);
      if (left <= 0) {
        abandon();
        console.error("Failed to load Pyodide after multiple attempts.");
        options.onFailed?.(error);
        return;
      }
      console.log(`Retrying to load Pyodide... (${left} attempts left)`);
      await delay(RETRY_DELAY_MS);
      if (cancelled()) return abandon();
    }
  }
}
