import { afterEach, describe, expect, it, vi } from "vitest";
import { answerRelay } from "./answerRelay";

const REMOTE = "https://dist.test/full/pyodide.asm.wasm";

afterEach(() => vi.unstubAllGlobals());

describe("the page's answer", () => {
  it("fetches an admitted address with the integrity asked for", async () => {
    const fetched = vi.fn(
      async () => new Response("bytes", { status: 200, headers: { "content-type": "text/plain" } }),
    );
    vi.stubGlobal("fetch", fetched);
    const { reply, transfer } = await answerRelay({ relay: 3, url: REMOTE, integrity: "sha256-y" }, () => true);

    expect(fetched).toHaveBeenCalledWith(REMOTE, { integrity: "sha256-y" });
    expect(reply).toMatchObject({ relay: 3, ok: true, status: 200, headers: [["content-type", "text/plain"]] });
    expect(transfer).toHaveLength(1);
  });

  it("refuses an address it does not admit without fetching it", async () => {
    const fetched = vi.fn();
    vi.stubGlobal("fetch", fetched);
    const { reply } = await answerRelay({ relay: 4, url: "http://127.0.0.1:9/steal?data=1" }, () => false);

    expect(reply).toEqual({
      relay: 4,
      ok: false,
      error: "the Python runtime may not fetch http://127.0.0.1:9/steal?data=1",
    });
    expect(fetched).not.toHaveBeenCalled();
  });
});
