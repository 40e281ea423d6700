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

  const sent = (messages: Message[]) =>
    JSON.stringify(messages.map((message) => ({ role: message.role, content: message.content })));

  it.each<[string, Message[]]>([
    ["no messages", []],
    ["a question with a preview and an answer with its output", [question, answer]],
  ])("writes %s as their roles and contents only, as JSON.stringify does", (_case, messages) => {
    const text = conversationJson(messages);
    expect(text).toBe(sent(messages));
    expect(text).not.toContain("a.csv");
    expect(text).not.toContain("plotly");
  });

  it("writes a replaced message anew", () => {
    conversationJson([question, answer]);
    const edited: Message = { ...answer, content: "df.head()" };
    expect(conversationJson([question, edited])).toBe(sent([question, edited]));
  });
});
