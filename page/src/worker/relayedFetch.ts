// The worker's half of the loading relay: its fetch asks the page while the runtime loads.
import type { RelayReply, RelayRequest } from "../protocol/relay";

function requestUrl(input: RequestInfo | URL, base: string): URL {
  return new URL(input instanceof Request ? input.url : String(input), base);
}

/**
 * A fetch that asks the page while `isLoading()` says so, for addresses off the worker's own
 * origin; everything else goes to the engine's fetch, under the worker's policy.
 */
export function createRelayedFetch(
  post: (request: RelayRequest) => void,
  isLoading: () => boolean,
  engineFetch: typeof fetch,
) {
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
