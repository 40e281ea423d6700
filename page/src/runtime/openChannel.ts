// Chooses how the page reaches its runtime. Test builds of the host inject
// __lumeraTestRuntimeUrl to run scripts on a native stand-in; only then is its module loaded.
// A page built with VITE_LUMERA_TEST_HOOKS=0 drops the branch and the module altogether.
import { useSettingsStore } from "../state/settingsStore";
import type { RuntimeChannel } from "../protocol/messages";
import type { RuntimeFiles } from "./runtimeFiles";
import { openWorkerChannel } from "./workerChannel";

declare global {
  interface Window {
    __lumeraTestRuntimeUrl?: string;
  }
}

export async function openRuntimeChannel(files: RuntimeFiles): Promise<RuntimeChannel> {
  if (import.meta.env.VITE_LUMERA_TEST_HOOKS !== "0") {
    const standinUrl = window.__lumeraTestRuntimeUrl;
    if (typeof standinUrl === "string" && standinUrl !== "") {
      const { openStandinChannel } = await import("./standin/standinChannel");
      return openStandinChannel(standinUrl);
    }
  }
  // Read at every opening: a changed setting takes effect with the next fresh runtime.
  return openWorkerChannel(files, useSettingsStore.getState().allowCodeNetwork ? "allowed" : "locked");
}
