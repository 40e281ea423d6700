// The page's half of the loading relay: it fetches for the worker only what it admits.
import type { RelayReply, RelayRequest } from "../protocol/relay";

// Where the package step's installer looks up and downloads the packages that are not in
// the distribution.
export const PACKAGE_INDEX_PREFIXES = ["https://pypi.org/pypi/", "https://files.pythonhosted.org/packages/"];

/**
 * Fetches one relayed address if `admits` it, with the integrity the loader asked for, and
 * answers with the whole body (transferred, not copied).
 */
export async function answerRelay(
  request: RelayRequest,
  admits: (url: string) => boolean,
): Promise<{ reply: RelayReply; transfer: Transferable[] }> {
  const { relay, url, integrity } = request;
  if (!admits(url)) {
    return { reply: { relay, ok: false, error: `the Python runtime may not fetch ${url}` }, transfer: [] };
  }
  try {
    const response = await fetch(url, integrity ? { integrity } : {});
    const body = await response.arrayBuffer();
    const headers = [...response.headers.entries()];
    return {
      reply: { relay, ok: true, status: response.status, statusText: response.statusText, headers, body },
      transfer: [body],
    };
  } catch (error) {
    return { reply: { relay, ok: false, error: error instanceof Error ? error.message : String(error) }, transfer: [] };
  }
}
