import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { sha256Of } from "./sha256";

const bytes = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 131 + 7) & 0xff);

describe("sha256Of", () => {
  // Lengths around the 64-byte block and the 56-byte padding edge, read whole and in odd slices.
  it.each([0, 3, 55, 56, 63, 64, 65, 119, 1000, 100_003])("matches the reference for %i bytes", async (length) => {
    const data = bytes(length);
    const expected = createHash("sha256").update(data).digest("hex");
    expect(await sha256Of(new Blob([data]))).toBe(expected);
    expect(await sha256Of(new Blob([data]), 7)).toBe(expected);
  });
});
