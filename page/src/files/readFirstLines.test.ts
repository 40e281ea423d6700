import { describe, expect, it, vi } from "vitest";
import { readFirstLines } from "./readFirstLines";

describe("readFirstLines", () => {
  it.each([
    ["three lines, unchanged", "a,b\r\n1,2\r\n3,4", 100, "a,b\r\n1,2\r\n3,4"],
    [
      "150 lines, the first 100",
      Array.from({ length: 150 }, (_, i) => `r${i}`).join("\n"),
      100,
      Array.from({ length: 100 }, (_, i) => `r${i}`).join("\n"),
    ],
    ["a given count", "a\nb\nc\n", 2, "a\nb"],
  ])("%s", async (_name, text, count, expected) => {
    expect(await readFirstLines(new File([text], "f.csv"), count)).toBe(expected);
  });

  it("reads only the chunks that hold the lines, keeping a character cut between chunks", async () => {
    // 80,004 bytes: the first line spans two chunks, and the cut falls inside an é.
    const head = `a${"é".repeat(40000)}\nb\n`;
    const file = new File([head, "x".repeat(10_000_000)], "big.csv");
    const slice = vi.spyOn(file, "slice");
    expect(await readFirstLines(file, 2)).toBe(`a${"é".repeat(40000)}\nb`);
    expect(slice).toHaveBeenCalledTimes(2);
  });

  it("honours a UTF-16 byte-order mark as a text reader does", async () => {
    const bytes = new Uint8Array([0xff, 0xfe, 0x61, 0x00, 0x0a, 0x00, 0x62, 0x00]);
    expect(await readFirstLines(new File([bytes], "u.csv"), 100)).toBe("a\nb");
  });
});
