// The runtime's worker has no network of its own: its script's policy refuses every
// connection off the app origin. While it loads, the page fetches what the loader asks for
// (the distribution's files and the pinned packages) and hands the bytes over; once loading
// is over the page refuses, so nothing that runs later can use this way out either.

import type { RuntimeOp } from "./protocol";

/** The operations of loading: only while one of them runs does the page fetch for the worker. */
export const LOADING_OPS: ReadonlySet<RuntimeOp> = new Set<RuntimeOp>(["load", "loadPackage", "micropipInstall"]);

export interface RelayRequest {
  relay: number;
  url: string;
  integrity?: string;
}

export type RelayReply =
  | { relay: number; ok: true; status: number; statusText: string; headers: Array<[string, string]>; body: ArrayBuffer }
  | { relay: number; ok: false; error: string };

// Where the package step's installer looks up and downloads the packages that are not in
// the distribution.
export const PACKAGE_INDEX_PREFIXES = ["https://pypi.org/pypi/", "https://files.pythonhosted.org/packages/"];

const isRecord = (data: unknown): data is Record<string, unknown> => typeof data === "object" && data !== null;

export const isRelayRequest = (data: unknown): data is RelayRequest =>
  isRecord(data) && typeof data.relay === "number" && typeof data.url === "string";

export const isRelayReply = (data: unknown): data is RelayReply =>
  isRecord(data) && typeof data.relay === "number" && typeof data.ok === "boolean";

function requestUrl(input: RequestInfo | URL, base: string): URL {
  return new URL(input instanceof Request ? input.url : String(input), base);
}

/**
 * Worker side: a fetch that asks the page while `isLoading()` says so, for addresses off the
 * worker's own origin; everything else goes to the engine's fetch, under the worker's policy.
 */
export function createRelayedFetch(post: (request: RelayRequest) => void, isLoading: () => boolean, engineFetch: typeof fetch) {
  const waiting = new Map<number, { resolve: (response: Response) => void; reject: (error: Error) => void }>();
  let next = 1;

  const relayedFetch = (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const url = requestUrl(input, self.location.href);
    const local = url.origin === self.location.origin || url.protocol === "blob:" || url.protocol === "data:";
    if (!isLoading() || local) return engineFetch(input, init);
    const relay = next++;
    return new Promise((resolve, reject) => {
      waiting.set(relay, { resolve, reject });
      const integrity = init?.integrity || undefined;
      post({ relay, url: url.href, ...(integrity ? { integrity } : {}) });
    });
  };

  const receive = (reply: RelayReply) => {
    const waiter = waiting.get(reply.relay);
    if (!waiter) return;
    waiting.delete(reply.relay);
    if (!reply.ok) return waiter.reject(new TypeError(reply.error));
    const { status, statusText, headers, body } = reply;
    waiter.resolve(new Response(status === 204 || status === 304 ? null : body, { status, statusText, headers }));
  };

  return { fetch: relayedFetch, receive };
}

/**
 * Page side: fetches one relayed address if `admits` it, with the integrity the loader asked
 * for, and answers with the whole body (transferred, not copied).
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
