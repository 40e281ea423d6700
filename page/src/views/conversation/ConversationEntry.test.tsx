import { act, fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../../state/conversationStore";
import type { Message } from "../../state/types";
import { renderInKit } from "../../testing/renderInKit";
import { ConversationView } from "./ConversationView";

// Every draw of an editor is recorded by its code, so a test sees which cells were redrawn.
const drawn = vi.hoisted(() => [] as string[]);
vi.mock("./CodeEditor", () => ({
  CodeEditor: ({ code, onChange }: { code: string; onChange: (code: string) => void }) => {
    drawn.push(code);
    return <textarea data-testid="editor" value={code} onChange={(event) => onChange(event.target.value)} />;
  },
}));

// The observers the view makes, driven by hand: each reports its elements in or out of reach.
const observers = vi.hoisted(() => [] as FakeObserver[]);
class FakeObserver {
  readonly elements = new Set<Element>();
  constructor(
    readonly report: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit,
  ) {
    observers.push(this);
  }
  observe(element: Element) {
    this.elements.add(element);
  }
  unobserve(element: Element) {
    this.elements.delete(element);
  }
  disconnect() {
    this.elements.clear();
  }
  tell(isIntersecting: boolean) {
    const entries = [...this.elements].map((target) => ({ target, isIntersecting }) as IntersectionObserverEntry);
    act(() => this.report(entries, this as unknown as IntersectionObserver));
  }
}

const question = (content: string): Message => ({ role: "user", content });
const answer = (content: string): Message => ({ role: "assistant", content, output: { type: "string", data: "1" } });
const store = () => useConversationStore.getState();

beforeEach(() => {
  drawn.length = 0;
  observers.length = 0;
  vi.stubGlobal("IntersectionObserver", FakeObserver);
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

describe("cells far out of view", () => {
  const [nearObserver, farObserver] = [() => observers[0], () => observers[1]];

  it("show their code, edits included, in place of the editor, and get it back when near", () => {
    renderInKit(<ConversationView />);
    expect(nearObserver().options.rootMargin).toBe("100% 0px");
    fireEvent.change(screen.getAllByTestId("editor")[0], { target: { value: "a = 10" } });

    farObserver().tell(false);
    expect(screen.queryByTestId("editor")).toBeNull();
    expect(screen.getByText("a = 10")).toBeInTheDocument();
    expect(screen.getByText("b = 2")).toBeInTheDocument();

    nearObserver().tell(true);
    expect(screen.getAllByTestId("editor").map((editor) => (editor as HTMLTextAreaElement).value)).toEqual([
      "a = 10",
      "b = 2",
    ]);
  });

  it("keep the editor that holds the focus", () => {
    renderInKit(<ConversationView />);
    act(() => screen.getAllByTestId("editor")[1].focus());
    farObserver().tell(false);
    expect(screen.getAllByTestId("editor")).toHaveLength(1);
    expect(document.activeElement).toBe(screen.getByTestId("editor"));
  });
});
