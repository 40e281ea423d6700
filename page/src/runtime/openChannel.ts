// Chooses how the page reaches its runtime. Only test builds (built with
// VITE_LUMERA_TEST_HOOKS=1) contain the native stand-in; elsewhere the branch and its module
// are dropped at build time, so an injected address cannot turn it on.
import type { RuntimeChannel } from "./protocol";
import { openWorkerChannel } from "./workerChannel";

declare global {
  interface Window {
    __lumeraTestRuntimeUrl?: string;
  }
}

export async function openRuntimeChannel(): Promise<RuntimeChannel> {
  if (import.meta.env.VITE_LUMERA_TEST_HOOKS === "1") {
    const standinUrl = window.__lumeraTestRuntimeUrl;
    if (typeof standinUrl === "string" && standinUrl !== "") {
      const { openStandinChannel } = await import("./standin/standinChannel");
      return openStandinChannel(standinUrl);
    }
  }
  return openWorkerChannel();
}
