// The page's half of the loading relay: it fetches for the worker only what it admits.
import type { RelayReply, RelayRequest } from "../protocol/relay";
import remoteSources from "../remoteSources.json";

// Where the package step's installer looks up and downloads the packages that are not in
// the distribution.
export const PACKAGE_INDEX_PREFIXES: readonly string[] = remoteSources.packageIndex;

// A dot segment, raw or percent-encoded, or an encoded separator a server may read as one.
const DOT_SEGMENT = /^(\.|%2e){1,2}$/i;
const ENCODED_SEPARATOR = /%(2f|5c)/i;

/**
 * Whether `url` lies under `prefix` (an address ending in "/"): the same origin, a path
 * within the prefix's, and no segment that a fetch or a server could resolve out of it.
 */
export function isUnder(url: string, prefix: string): boolean {
  let target: URL, base: URL;
  try {
    target = new URL(url);
    base = new URL(prefix);
  } catch {
    return false;
  }
  // The parser drops tabs and line breaks anywhere, so ".\n." is a dot segment to it.
  const rawPath = url.replace(/[\t\n\r]/g, "").split(/[?#]/, 1)[0];
  if (rawPath.split(/[/\\]/).some((segment) => DOT_SEGMENT.test(segment)) || ENCODED_SEPARATOR.test(rawPath)) {
    return false;
  }
  return (
    target.origin === base.origin &&
    target.username === "" &&
    target.password === "" &&
    base.pathname.endsWith("/") &&
    target.pathname.startsWith(base.pathname)
  );
}

/**
 * Fetches one relayed address with `fetchFile` if `admits` it, with the integrity the loader
 * asked for, and answers with the whole body (transferred, not copied).
 */
export async function answerRelay(
  request: RelayRequest,
  admits: (url: string) => boolean,
  fetchFile: (url: string, integrity?: string) => Promise<Response>,
): Promise<{ reply: RelayReply; transfer: Transferable[] }> {
  const { relay, url, integrity } = request;
  if (!admits(url)) {
    return { reply: { relay, ok: false, error: `the Python runtime may not fetch ${url}` }, transfer: [] };
  }
  try {
    const response = await fetchFile(url, integrity);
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
