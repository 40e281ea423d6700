import { describe, expect, it, vi } from "vitest";
import { createRelayedFetch } from "./relayedFetch";
import type { RelayRequest } from "../protocol/relay";

const REMOTE = "https://dist.test/full/pyodide.asm.wasm";

function worker({ loading = true } = {}) {
  const posted: RelayRequest[] = [];
  const engineFetch = vi.fn(async () => new Response("engine"));
  const relay = createRelayedFetch(
    (request) => posted.push(request),
    () => loading,
    engineFetch,
  );
  return { posted, engineFetch, relay };
}

describe("the worker's fetch while loading", () => {
  it("asks the page for other origins and builds the response from its answer", async () => {
    const { posted, engineFetch, relay } = worker();
    const pending = relay.fetch(REMOTE, { integrity: "sha384-x" });
    expect(posted).toEqual([{ relay: 1, url: REMOTE, integrity: "sha384-x" }]);

    const body = new TextEncoder().encode("wasm").buffer;
    relay.receive({
      relay: 1,
      ok: true,
      status: 200,
      statusText: "OK",
      headers: [["content-type", "application/wasm"]],
      body,
    });
    const response = await pending;
    expect([response.status, response.headers.get("content-type"), await response.text()]).toEqual([
      200,
      "application/wasm",
      "wasm",
    ]);
    expect(engineFetch).not.toHaveBeenCalled();
  });

  it("fails the fetch with the page's refusal", async () => {
    const { relay } = worker();
    const pending = relay.fetch(new URL(REMOTE));
    relay.receive({ relay: 1, ok: false, error: "the Python runtime may not fetch it" });
    await expect(pending).rejects.toThrow("the Python runtime may not fetch it");
  });

  it.each([
    ["its own origin", `${self.location.origin}/assets/chunk.js`, true],
    ["a blob", "blob:x", true],
    ["another origin once loading is over", REMOTE, false],
  ])("leaves %s to the engine", async (_case, url, loading) => {
    const { posted, engineFetch, relay } = worker({ loading });
    expect(await (await relay.fetch(url)).text()).toBe("engine");
    expect([posted, engineFetch.mock.calls.length]).toEqual([[], 1]);
  });
});
