// The dedicated worker that hosts Python. It has no access to the page, its storage or the
// host bridge, so code written by a model service cannot reach them.
import type { RequestEnvelope, ResponseEnvelope } from "../protocol/messages";
import { browserImportLoader } from "./importLoader";
import { errorText } from "../utils/errorText";
import { isRelayReply, LOADING_OPS, type RelayRequest } from "../protocol/relay";
import { createRelayedFetch } from "./relayedFetch";
import { createRuntimeHost } from "./workerCore";

const host = createRuntimeHost(browserImportLoader);
// A runtime's snapshot (megabytes) moves to the page rather than being copied.
const post = (response: ResponseEnvelope) =>
  self.postMessage(response, response.ok && response.value instanceof Uint8Array ? [response.value.buffer] : []);

// While a loading operation runs, the loader's fetches off the app origin go through the page;
// any other time they meet the engine's fetch and the worker's policy.
let loading = false;
const relayed = createRelayedFetch(
  (request: RelayRequest) => self.postMessage(request),
  () => loading,
  self.fetch.bind(self),
);
self.fetch = relayed.fetch;

// One request at a time, in arrival order, as if Python ran on the page's own thread.
let turn: Promise<void> = Promise.resolve();

self.onmessage = (event: MessageEvent<RequestEnvelope>) => {
  if (isRelayReply(event.data)) return relayed.receive(event.data);
  const { id, ...request } = event.data;
  turn = turn.then(async () => {
    loading = LOADING_OPS.has(request.op);
    try {
      post({ id, ok: true, value: await host.handle(request) });
    } catch (error) {
      post({ id, ok: false, error: errorText(error) });
    } finally {
      loading = false;
    }
  });
};
