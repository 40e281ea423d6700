// Test builds only: speaks the runtime protocol to a native helper on the loopback
// interface instead of a worker. It runs code outside any sandbox, so release builds of the
// host never inject its address and this module is never loaded there.
import type { RuntimeChannel, RuntimeRequest } from "../protocol";

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

// JSON cannot carry bytes, so file contents travel as base64.
function encode(request: RuntimeRequest): string {
  if (request.op === "writeFile") {
    return JSON.stringify({ op: request.op, path: request.path, data: toBase64(request.data) });
  }
  return JSON.stringify(request);
}

export function openStandinChannel(baseUrl: string): RuntimeChannel {
  // One session per runtime; getRandomValues also works outside secure contexts.
  const session = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16)).join("");
  let disposed = false;
  return {
    async call(request) {
      if (disposed) throw new Error("the runtime stand-in was disposed");
      const response = await fetch(`${baseUrl.replace(/\/$/, "")}/call?session=${session}`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: encode(request),
      });
      const answer = (await response.json()) as { ok: boolean; value?: unknown; error?: string };
      if (!answer.ok) throw new Error(answer.error ?? "the runtime stand-in failed");
      return answer.value ?? undefined;
    },
    dispose() {
      disposed = true;
    },
  };
}
