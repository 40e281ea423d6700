import { undo } from "@codemirror/commands";
import { EditorView } from "@codemirror/view";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { CodeEditor, GrowingCode } from "./CodeEditor";

// CodeMirror measures text through ranges, which jsdom does not lay out.
Range.prototype.getClientRects = () =>
  ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as DOMRectList;
Range.prototype.getBoundingClientRect = () => new DOMRect();

function Page() {
  const [code, setCode] = useState("x = 1");
  return (
    <>
      <button>Before</button>
      <CodeEditor code={code} onChange={setCode} />
      <button>After</button>
      <output>{code}</output>
    </>
  );
}

const content = () => document.querySelector<HTMLElement>(".cm-content")!;
const editing = () => document.querySelector(".cm-editor")!.classList.contains("cm-keyboard-editing");
const code = () => document.querySelector("output")!.textContent;

function focusEditor() {
  render(<Page />);
  content().focus();
  expect(document.activeElement).toBe(content());
}

describe("the code editor's keyboard mode", () => {
  it("is one Tab stop until editing starts, both ways", async () => {
    focusEditor();
    await userEvent.tab();
    expect(screen.getByText("After")).toHaveFocus();
    content().focus();
    await userEvent.tab({ shift: true });
    expect(screen.getByText("Before")).toHaveFocus();
    expect(code()).toBe("x = 1");
  });

  it("starts editing on Enter without a new line; then Tab indents and Shift+Tab dedents", async () => {
    focusEditor();
    expect(content()).toHaveAttribute("aria-label", "Python code. Press Enter to edit.");
    await userEvent.keyboard("{Enter}");
    expect(editing()).toBe(true);
    expect(code()).toBe("x = 1");
    expect(content().getAttribute("aria-label")).toMatch(/editing. Tab indents/);

    await userEvent.tab();
    expect(content()).toHaveFocus();
    expect(code()).toBe("    x = 1");
    await userEvent.tab({ shift: true });
    expect(code()).toBe("x = 1");
  });

  it("stops editing on Escape, keeping focus, so that Tab moves on again", async () => {
    focusEditor();
    await userEvent.keyboard("{Enter}{Escape}");
    expect(editing()).toBe(false);
    expect(content()).toHaveFocus();
    await userEvent.tab();
    expect(screen.getByText("After")).toHaveFocus();
    expect(code()).toBe("x = 1");
  });

  it("edits after a click, and browses again once focus has left", async () => {
    render(<Page />);
    await userEvent.click(content());
    expect(editing()).toBe(true);
    await userEvent.click(screen.getByText("Before"));
    expect(editing()).toBe(false);
  });
});

describe("code that grows as an answer streams in", () => {
  const lines = () => [...document.querySelectorAll(".cm-line")].map((line) => line.textContent);

  it("shows each step, whether the code grows at its end or is written anew", () => {
    const { rerender } = render(<GrowingCode code="x = 1" />);
    rerender(<GrowingCode code={"x = 1\ny = "} />);
    rerender(<GrowingCode code={"x = 1\ny = 2"} />);
    expect(lines()).toEqual(["x = 1", "y = 2"]);
    rerender(<GrowingCode code={"z = 3"} />);
    expect(lines()).toEqual(["z = 3"]);
    expect(content().getAttribute("contenteditable")).toBe("false");
  });

  it.each([
    ["the same code takes the streamed view over, editable, with nothing to undo", "x = 1\ny = 2", true],
    ["other code gets a view of its own", "z = 3", false],
  ])("%s", (_, finished, taken) => {
    const { rerender } = render(<GrowingCode code="x = 1" />);
    rerender(<GrowingCode code={"x = 1\ny = 2"} />);
    const streamed = EditorView.findFromDOM(document.querySelector(".cm-editor")!);
    const edits: string[] = [];
    rerender(<CodeEditor code={finished} onChange={(text) => edits.push(text)} />);
    const view = EditorView.findFromDOM(document.querySelector(".cm-editor")!)!;
    expect(view === streamed).toBe(taken);
    expect(lines()).toEqual(finished.split("\n"));
    expect(content().getAttribute("contenteditable")).toBe("true");
    expect(undo(view)).toBe(false);
    act(() => view.dispatch({ changes: { from: 0, insert: "#" } }));
    expect(edits).toEqual([`#${finished}`]);
  });
});

describe("building an editor", () => {
  it("adds no wheel listener to it, even on taking a streamed view over, and leaves others' alone", () => {
    const added: [EventTarget, string][] = [];
    const add = EventTarget.prototype.addEventListener;
    const record = vi.spyOn(EventTarget.prototype, "addEventListener").mockImplementation(function (
      this: EventTarget,
      type: string,
      ...rest
    ) {
      added.push([this, type]);
      add.call(this, type, ...rest);
    } as typeof add);
    try {
      render(<CodeEditor code="x = 1" onChange={() => {}} />);
      // A streamed view taken over is made editable by a reconfiguration.
      const { rerender } = render(<GrowingCode code="y = 2" />);
      rerender(<CodeEditor code="y = 2" onChange={() => {}} />);
      const types = added
        .filter(([target]) => target instanceof Element && target.closest(".cm-editor"))
        .map(([, type]) => type);
      expect(types).toContain("keydown");
      expect(types).not.toContain("wheel");
      expect(types).not.toContain("mousewheel");

      const heard: string[] = [];
      content().addEventListener("wheel", () => heard.push("wheel"));
      content().dispatchEvent(new Event("wheel"));
      expect(heard).toEqual(["wheel"]);
    } finally {
      record.mockRestore();
    }
  });
});
