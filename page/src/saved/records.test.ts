import { describe, expect, it } from "vitest";
import { readConversation } from "./records";

const question = { key: "message:0", position: 0, kind: "question", body: { role: "user", content: "q" } };

describe("reading a saved conversation", () => {
  it.each<[string, unknown]>([
    [
      "an output of an unknown type",
      { key: "output:1", position: 1, kind: "output", body: { type: "html", data: "<script>" } },
    ],
    [
      "an output whose data is not text",
      { key: "output:1", position: 1, kind: "output", body: { type: "string", data: 5 } },
    ],
    [
      "an answer out of its place",
      { key: "message:5", position: 5, kind: "answer", body: { role: "assistant", content: "x" } },
    ],
    [
      "a message of an unknown role",
      { key: "message:1", position: 1, kind: "answer", body: { role: "system", content: "x" } },
    ],
    ["an edit of a question", { key: "edit:0", position: 0, kind: "edit", body: { code: "x" } }],
    ["a review record of an answer", { key: "sent:1", position: 1, kind: "sent", body: { service: "s" } }],
    ["a record of an unknown kind", { key: "other", position: 1, kind: "macro", body: "import os" }],
  ])("leaves out %s", (_, record) => {
    const read = readConversation([
      question,
      { key: "message:1", position: 1, kind: "answer", body: { role: "assistant", content: "c" } },
      record as never,
    ]);
    expect(read.messages).toEqual([
      { role: "user", content: "q" },
      { role: "assistant", content: "c" },
    ]);
    expect(read.edits).toEqual({});
    expect(read.lastSent).toBeUndefined();
  });

  it("keeps only the known fields of an output and of table previews, whatever else a body carries", () => {
    const read = readConversation([
      {
        ...question,
        body: { role: "user", content: "q", tableData: [{ name: "a.csv", data: [[1, { x: 1 }, "t"]], extra: 1 }] },
      },
      { key: "message:1", position: 1, kind: "answer", body: { role: "assistant", content: "c", output: "ignored" } },
      {
        key: "output:1",
        position: 1,
        kind: "output",
        body: { type: "string", data: "<table>", rows: 2, columns: -1, evil: true },
      },
    ]);
    expect(read.messages).toEqual([
      { role: "user", content: "q", tableData: [{ name: "a.csv", data: [[1, undefined, "t"]] }] },
      { role: "assistant", content: "c", output: { type: "string", data: "<table>" } },
    ]);
  });
});
