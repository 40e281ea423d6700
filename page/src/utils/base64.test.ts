import { describe, expect, it } from "vitest";
import { toBase64, toBase64InSlices } from "./base64";

describe("base64 in slices", () => {
  // Around the slice edge (786,432 bytes) and the 3-byte groups that padding depends on.
  it.each([0, 1, 2, 3, 786_431, 786_432, 786_433, 2 * 786_432 + 2])(
    "matches the whole text for %i bytes",
    async (length) => {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 131 + 7) & 0xff);
      const sliced = await toBase64InSlices(bytes);
      expect(sliced).toBe(toBase64(bytes));
      const decoded = Uint8Array.from(atob(sliced), (c) => c.charCodeAt(0));
      expect(decoded.length === length && decoded.every((byte, i) => byte === bytes[i])).toBe(true);
    },
  );
});
