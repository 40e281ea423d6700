import { act } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../../state/conversationStore";
import type { Message } from "../../state/types";
import { renderInKit } from "../../testing/renderInKit";
import { ConversationView } from "./ConversationView";

// Every draw of an editor is recorded by its code, so a test sees which cells were redrawn.
const drawn = vi.hoisted(() => [] as string[]);
vi.mock("./CodeEditor", () => ({
  CodeEditor: ({ code }: { code: string }) => {
    drawn.push(code);
    return <pre>{code}</pre>;
  },
}));

// The view follows its entries with observers; none of them reports here.
class QuietObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}

const question = (content: string): Message => ({ role: "user", content });
const answer = (content: string): Message => ({ role: "assistant", content, output: { type: "string", data: "1" } });
const store = () => useConversationStore.getState();

beforeEach(() => {
  drawn.length = 0;
  vi.stubGlobal("IntersectionObserver", QuietObserver);
  useConversationStore.setState({
    messages: [question("q1"), answer("a = 1"), question("q2"), answer("b = 2")],
    runs: {},
    pendingAsks: {},
    lastSent: undefined,
  });
});

// The first draw of the kit is slow on a busy machine.
describe("what a change redraws", { timeout: 20_000 }, () => {
  it.each<[string, () => void, string[]]>([
    [
      "a new question and its answer: the new cell only",
      () => {
        store().addMessage(question("q3"));
        store().addMessage(answer("c = 3"));
      },
      ["c = 3"],
    ],
    [
      "a question sent, waited for and answered: no cell",
      () => {
        store().addPendingAsk("ask-1");
        store().setLastSent({ messageIndex: 2, outgoing: {} as never });
        store().endPendingAsk("ask-1");
      },
      [],
    ],
    [
      "a run of one cell: that cell only",
      () => store().finishRun(3, store().startRun(3), { type: "string", data: "2" }),
      ["b = 2"],
    ],
  ])("%s", (_case, change, redrawn) => {
    renderInKit(<ConversationView />);
    drawn.length = 0;
    act(change);
    expect([...new Set(drawn)]).toEqual(redrawn);
  });
});
