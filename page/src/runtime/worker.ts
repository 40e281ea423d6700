// The dedicated worker that hosts Python. It has no access to the page, its storage or the
// host bridge, so code written by a model service cannot reach them.
import type { RequestEnvelope, ResponseEnvelope } from "./protocol";
import { browserImportLoader } from "./importLoader";
import { errorText } from "../utils/errorText";
import { createRuntimeHost } from "./workerCore";

const host = createRuntimeHost(browserImportLoader);
const post = (response: ResponseEnvelope) => self.postMessage(response);

// One request at a time, in arrival order, as if Python ran on the page's own thread.
let turn: Promise<void> = Promise.resolve();

self.onmessage = (event: MessageEvent<RequestEnvelope>) => {
  const { id, ...request } = event.data;
  turn = turn.then(() =>
    host.handle(request).then(
      (value) => post({ id, ok: true, value }),
      (error) => post({ id, ok: false, error: errorText(error) }),
    ),
  );
};
