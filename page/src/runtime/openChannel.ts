// Chooses how the page reaches its runtime. Test builds of the host inject
// __lumeraTestRuntimeUrl to run scripts on a native stand-in; only then is its code loaded.
import type { RuntimeChannel } from "./protocol";
import { openWorkerChannel } from "./workerChannel";

declare global {
  interface Window {
    __lumeraTestRuntimeUrl?: string;
  }
}

export async function openRuntimeChannel(): Promise<RuntimeChannel> {
  const standinUrl = window.__lumeraTestRuntimeUrl;
  if (typeof standinUrl === "string" && standinUrl !== "") {
    const { openStandinChannel } = await import("./standin/standinChannel");
    return openStandinChannel(standinUrl);
  }
  return openWorkerChannel();
}
