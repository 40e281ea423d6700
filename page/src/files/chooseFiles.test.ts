import { describe, expect, it, vi } from "vitest";
import { chooseFiles } from "./chooseFiles";

const file = (name: string, type: string) => new File(["x"], name, { type });

describe("chooseFiles", () => {
  it.each([
    ["a.csv", "text/csv", true],
    ["a.CSV", "", true],
    ["notes.md", "", false],
    ["a.csv", "application/vnd.ms-excel", false],
    ["book.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", true],
    ["old.XLS", "application/vnd.ms-excel", true],
    ["b.tsv", "", true],
    ["notes.txt", "text/plain", true],
    ["r.jsonl", "", true],
    ["book.xlsb", "", false],
  ])("%s typed %j is kept: %s", (name, type, kept) => {
    const notify = vi.fn();
    expect(chooseFiles([file(name, type)], notify)).toHaveLength(kept ? 1 : 0);
    expect(notify).toHaveBeenCalledTimes(kept ? 0 : 1);
  });
});
