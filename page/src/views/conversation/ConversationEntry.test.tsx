import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../../state/conversationStore";
import { currentCellCode } from "../../state/editedCode";
import type { Message } from "../../state/types";
import { renderInKit } from "../../testing/renderInKit";
import { NearViewContext, type NearViewTracker, type Place } from "../nearView";
import { ConversationEntry } from "./ConversationEntry";
import { ConversationView } from "./ConversationView";

// Every draw of an editor is recorded by its code, so a test sees which cells were redrawn.
const drawn = vi.hoisted(() => [] as string[]);
// A click on it stands for an edit.
vi.mock("./CodeEditor", () => ({
  CodeEditor: ({ code, onChange, focused }: { code: string; onChange: (code: string) => void; focused?: boolean }) => {
    drawn.push(code);
    return (
      <pre tabIndex={0} onClick={() => onChange(`${code} + 1`)} data-focused={focused}>
        {code}
      </pre>
    );
  },
  editorClassName: () => "cm-editor",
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
    edits: {},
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

describe("an entry far out of view", { timeout: 20_000 }, () => {
  // A tracker the test moves: every entry is near at first, then as far or near as told.
  function drawnAlone(index: number, place: Place = "near") {
    const listeners = new Set<(near: boolean) => void>();
    const kept: number[] = [];
    const held: (() => void)[] = [];
    const tracker: NearViewTracker = {
      track: (_element, onChange) => {
        listeners.add(onChange);
        return () => listeners.delete(onChange);
      },
      placeAtEnd: () => place,
      keepInPlace: (_element, grown) => kept.push(grown),
      drawWhenSettled: (_element, draw) => {
        held.push(draw);
        return () => {};
      },
      disconnect: () => {},
    };
    const view = renderInKit(
      <NearViewContext.Provider value={tracker}>
        <ConversationEntry index={index} />
      </NearViewContext.Provider>,
    );
    const move = (near: boolean) => act(() => listeners.forEach((tell) => tell(near)));
    const settle = () => act(() => held.splice(0).forEach((draw) => draw()));
    return { entry: view.container.firstElementChild as HTMLElement, move, kept, settle };
  }
  const drawnHeight = (height: number) =>
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ height, top: 0 } as DOMRect);

  it("stands in as an empty box of its height and is drawn again with the user's edit", () => {
    drawnHeight(321);
    const { entry, move, kept, settle } = drawnAlone(1);
    fireEvent.click(screen.getByText("a = 1"));

    move(false);
    expect(screen.queryByText(/a = 1/)).toBeNull();
    expect(entry.style.height).toBe("321px");
    // Exporting or running it again reads the edit, though no cell holds it now.
    expect(currentCellCode(1)).toBe("a = 1 + 1");

    move(true);
    expect(kept.at(-1)).toBe(0);
    // Scrolled back into view, the code shows at once and the editor follows once the view settles.
    expect(entry.querySelector(".cm-content")?.textContent).toBe("a = 1 + 1");
    expect(screen.queryByText("a = 1 + 1")).toBeNull();
    settle();
    expect(screen.getByText("a = 1 + 1")).toBeTruthy();
    expect(entry.querySelector(".cm-content")).toBeNull();
  });

  it.each([
    ["pointed at", (code: Element) => fireEvent.pointerEnter(code.closest(".cm-editor")!), "false"],
    ["given the focus", (code: Element) => act(() => (code as HTMLElement).focus()), "true"],
  ])("scrolled back into view, starts its editor at once when its code is %s", (_case, use, focused) => {
    drawnHeight(100);
    const { entry, move } = drawnAlone(1);
    move(false);
    move(true);
    expect(drawn).toEqual(["a = 1"]);

    use(entry.querySelector(".cm-content")!);
    expect(drawn).toEqual(["a = 1", "a = 1"]);
    expect(screen.getByText("a = 1").dataset.focused).toBe(focused);
  });

  it("drawn where it first appears, starts with its editor", () => {
    drawnHeight(100);
    drawnAlone(1);
    expect(drawn).toEqual(["a = 1"]);
    expect(document.querySelector(".cm-content")).toBeNull();
  });

  it("is drawn once the view settles when it first appears within reach but not near", () => {
    drawnHeight(100);
    const { entry, settle } = drawnAlone(1, "within reach");
    expect(screen.queryByText("a = 1")).toBeNull();
    expect(entry.style.height).not.toBe("");
    settle();
    expect(screen.getByText("a = 1")).toBeTruthy();
  });

  it("stays drawn while it holds the focus, and goes once the focus leaves", async () => {
    drawnHeight(100);
    const { move } = drawnAlone(1);
    const editor = screen.getByText("a = 1");
    act(() => editor.focus());

    move(false);
    expect(screen.getByText("a = 1")).toBe(editor);

    act(() => editor.blur());
    await waitFor(() => expect(screen.queryByText("a = 1")).toBeNull());
  });
});
