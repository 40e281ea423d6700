import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { STOPPED_TEXT } from "../../runtime/procedures";
import { useConversationStore } from "../../state/conversationStore";
import type { Message, RunResult } from "../../state/types";
import { AnswerAnnouncer } from "./AnswerAnnouncer";
import { followAnswers, type ConversationSnapshot } from "./answerAnnouncements";

const question: Message = { role: "user", content: "q" };
const answer = (output?: RunResult): Message => ({ role: "assistant", content: "x", output });
const at = (messages: Message[], waiting = false): ConversationSnapshot => ({ messages, waiting });

// One question's road through the store, as the composer drives it: posted, waiting, the
// answer's cell while its code runs, the run's output, waiting over.
const answered = (output: RunResult) => [
  at([question], true),
  at([question, answer()], true),
  at([question, answer(output)], true),
  at([question, answer(output)]),
];

function said(steps: ConversationSnapshot[], start = at([])) {
  const follow = followAnswers(start);
  return steps.map(follow).filter(Boolean);
}

describe("what is announced", () => {
  it.each([
    ["a table", { type: "string", data: "<table><tr><td>1</td></tr></table>" }, "An answer arrived: a table."],
    ["a chart", { type: "plotly", data: "{}" }, "An answer arrived: a chart."],
    ["a line of text", { type: "string", data: "42" }, "An answer arrived."],
    ["a failure", { type: "error", data: "KeyError: 'x'", codeError: true }, "An answer arrived; its code failed."],
    [
      "no runtime to run on",
      { type: "error", data: "Error: still loading" },
      "An answer arrived; its code could not run.",
    ],
    ["an image", { type: "image", data: "iVBORw0KGgo=" }, "An answer arrived: an image."],
    ["a stopped run", { type: "error", data: STOPPED_TEXT }, "The answer's run was stopped."],
  ] as const)("says once that an answer with %s arrived", (_, output, text) => {
    expect(said(answered(output))).toEqual([text]);
  });

  it("says when waiting ends without an answer, and nothing for a re-run of an earlier cell", () => {
    const earlier = [question, answer({ type: "string", data: "1" })];
    expect(
      said(
        [
          at([...earlier, question], true),
          at([...earlier, question]),
          at([question, answer({ type: "string", data: "2" }), question]),
        ],
        at(earlier),
      ),
    ).toEqual(["No answer arrived."]);
  });

  it("starts over after the conversation is cleared", () => {
    const follow = followAnswers(at([question, answer({ type: "string", data: "1" })]));
    follow(at([]));
    expect(answered({ type: "string", data: "2" }).map(follow).filter(Boolean)).toEqual(["An answer arrived."]);
  });
});

describe("the announcer", () => {
  beforeEach(() => useConversationStore.setState({ messages: [], pendingAsks: {}, runs: {} }));

  it("puts the sentence in a polite live region, never the cell's content", () => {
    render(<AnswerAnnouncer />);
    for (const step of answered({ type: "error", data: "Traceback: secret detail", codeError: true })) {
      act(() =>
        useConversationStore.setState({
          messages: [...step.messages],
          pendingAsks: step.waiting ? { "ask-1": { code: "" } } : {},
        }),
      );
    }
    const region = screen.getByRole("status");
    expect(region).toHaveAttribute("aria-live", "polite");
    expect(region).toHaveTextContent(/^An answer arrived; its code failed\.$/);
  });
});
