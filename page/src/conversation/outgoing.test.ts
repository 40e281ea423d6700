import { describe, expect, it } from "vitest";
import type { Message } from "../state/types";
import { conversationJson } from "./outgoing";

describe("conversationJson", () => {
  const question: Message = {
    role: "user",
    content: 'Sales by "région"\n',
    tableData: [{ name: "a.csv", data: [["x"], [1, , null]] }],
  };
  const answer: Message = {
    role: "assistant",
    content: "df",
    output: { type: "plotly", data: '{"data":[]}', printed: "\u2028" },
  };

  it.each<[string, Message[]]>([
    ["no messages", []],
    ["a question with a preview and an answer with its output", [question, answer]],
  ])("writes %s as JSON.stringify does", (_case, messages) => {
    expect(conversationJson(messages)).toBe(JSON.stringify(messages));
  });

  it("writes a replaced message anew", () => {
    conversationJson([question, answer]);
    const rerun: Message = { ...answer, output: { type: "string", data: "2" } };
    expect(conversationJson([question, rerun])).toBe(JSON.stringify([question, rerun]));
  });
});
