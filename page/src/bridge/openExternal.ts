import type { Host } from "./host";

/** Asks the host to open an address in the system browser; a failure shows nothing. */
export async function openExternal(host: Host, url: string): Promise<void> {
  try {
    await host.openUrl(url);
  } catch {
    // The button stays usable; there is nothing the user could do about it here.
  }
}
