// Test builds only: speaks the runtime protocol to a native helper on the loopback
// interface instead of a worker. It runs code outside any sandbox, so release builds of the
// host never inject its address and this module is never loaded there.
import { RuntimeStoppedError, type RuntimeChannel, type RuntimeRequest } from "../../protocol/messages";
import { toBase64 } from "../../utils/base64";

// JSON cannot carry bytes, so file contents travel as base64; the stand-in has no lazy files.
async function encode(request: RuntimeRequest): Promise<string> {
  if (request.op === "writeFile") {
    const { data } = request;
    const bytes = data instanceof Blob ? new Uint8Array(await data.arrayBuffer()) : data;
    return JSON.stringify({ op: request.op, path: request.path, data: toBase64(bytes) });
  }
  return JSON.stringify(request);
}

export function openStandinChannel(baseUrl: string): RuntimeChannel {
  const base = baseUrl.replace(/\/$/, "");
  // One session per runtime; getRandomValues also works outside secure contexts.
  const session = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16)).join("");
  const inFlight = new AbortController();
  const stopped = () => inFlight.signal.aborted;
  return {
    async call(request) {
      if (stopped()) throw new RuntimeStoppedError();
      try {
        const response = await fetch(`${base}/call?session=${session}`, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: await encode(request),
          signal: inFlight.signal,
        });
        const answer = (await response.json()) as { ok: boolean; value?: unknown; error?: string };
        if (!answer.ok) throw new Error(answer.error ?? "the runtime stand-in failed");
        return answer.value ?? undefined;
      } catch (error) {
        throw stopped() ? new RuntimeStoppedError() : error;
      }
    },
    dispose() {
      if (stopped()) return;
      inFlight.abort();
      // Ends the session's interpreter, as terminating the worker ends the real one.
      void fetch(`${base}/dispose?session=${session}`, { method: "POST" }).catch(() => {});
    },
  };
}
