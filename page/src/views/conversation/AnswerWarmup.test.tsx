import { act, cleanup } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../../state/conversationStore";
import { renderInKit } from "../../testing/renderInKit";
import { AnswerWarmup } from "./AnswerWarmup";

// CodeMirror measures text through ranges, which jsdom does not lay out.
Range.prototype.getClientRects = () =>
  ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as DOMRectList;
Range.prototype.getBoundingClientRect = () => new DOMRect();

const editors = () => document.querySelectorAll(".cm-editor").length;

beforeEach(() => {
  vi.useFakeTimers();
  useConversationStore.setState({ messages: [], pendingAsks: {} });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the answer warm-up", () => {
  it("draws an unseen answer, one streaming in and code without an editor once the page is idle, then removes them", () => {
    renderInKit(<AnswerWarmup />);
    expect(editors()).toBe(0);
    act(() => vi.advanceTimersByTime(500));
    expect(editors()).toBe(3);
    expect(document.querySelectorAll(".cm-content[contenteditable]")).toHaveLength(2);
    for (const editor of document.querySelectorAll(".cm-editor"))
      expect(editor.closest("[aria-hidden]")).not.toBeNull();
    act(() => vi.advanceTimersByTime(600));
    expect(editors()).toBe(0);
  });

  it("draws nothing once a question is on its way, and never comes back", () => {
    renderInKit(<AnswerWarmup />);
    act(() => useConversationStore.getState().addPendingAsk("ask-1"));
    act(() => vi.advanceTimersByTime(2000));
    expect(editors()).toBe(0);
    act(() => useConversationStore.getState().endPendingAsk("ask-1"));
    act(() => vi.advanceTimersByTime(2000));
    expect(editors()).toBe(0);
  });
});
