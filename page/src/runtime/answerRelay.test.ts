import { describe, expect, it, vi } from "vitest";
import { answerRelay, isUnder } from "./answerRelay";

const REMOTE = "https://dist.test/full/pyodide.asm.wasm";

describe("the page's answer", () => {
  it("fetches an admitted address with the integrity asked for", async () => {
    const fetched = vi.fn(
      async () => new Response("bytes", { status: 200, headers: { "content-type": "text/plain" } }),
    );
    const { reply, transfer } = await answerRelay(
      { relay: 3, url: REMOTE, integrity: "sha256-y" },
      () => true,
      fetched,
    );

    expect(fetched).toHaveBeenCalledWith(REMOTE, "sha256-y");
    expect(reply).toMatchObject({ relay: 3, ok: true, status: 200, headers: [["content-type", "text/plain"]] });
    expect(transfer).toHaveLength(1);
  });

  it("refuses an address it does not admit without fetching it", async () => {
    const fetched = vi.fn();
    const { reply } = await answerRelay({ relay: 4, url: "http://127.0.0.1:9/steal?data=1" }, () => false, fetched);

    expect(reply).toEqual({
      relay: 4,
      ok: false,
      error: "the Python runtime may not fetch http://127.0.0.1:9/steal?data=1",
    });
    expect(fetched).not.toHaveBeenCalled();
  });
});

describe("isUnder", () => {
  const PREFIX = "https://dist.test/full/";
  it.each([
    ["https://dist.test/full/pyodide.asm.wasm", true],
    ["https://dist.test/full/sub/pkg.whl?x=../y", true],
    ["HTTPS://DIST.TEST:443/full/a.js", true],
    ["https://dist.test/fullx/a.js", false],
    ["https://dist.test/other/a.js", false],
    ["https://dist.test.evil/full/a.js", false],
    ["http://dist.test/full/a.js", false],
    ["https://dist.test:8443/full/a.js", false],
    ["https://user@dist.test/full/a.js", false],
    ["https://dist.test/full/../steal", false],
    ["https://dist.test/full/%2e%2e/steal", false],
    ["https://dist.test/full/.%2E/steal", false],
    ["https://dist.test/full/./a.js", false],
    ["https://dist.test/full/.\n./steal", false],
    ["https://dist.test/full\\..\\steal", false],
    ["https://dist.test/full/..%2fsteal", false],
    ["https://dist.test/full/a%5c..", false],
    ["not a url", false],
  ])("%j → %s", (url, expected) => {
    expect(isUnder(url, PREFIX)).toBe(expected);
  });
});
