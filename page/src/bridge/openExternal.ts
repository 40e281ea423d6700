import { openUrl } from "./bridge";

/** Asks the host to open an address in the system browser; a failure shows nothing. */
export async function openExternal(url: string): Promise<void> {
  try {
    await openUrl(url);
  } catch {
    // The button stays usable; there is nothing the user could do about it here.
  }
}
