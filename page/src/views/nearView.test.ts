import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createNearViewTracker, SETTLE_MS } from "./nearView";

class QuietObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}

// A view 300 px high over 1,000 px of content, scrolled to `top`.
function viewAt(top: number) {
  const root = document.createElement("div");
  Object.defineProperty(root, "scrollHeight", { value: 1000 });
  Object.defineProperty(root, "clientHeight", { value: 300 });
  root.scrollTop = top;
  return root;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
  vi.stubGlobal("IntersectionObserver", QuietObserver);
  vi.stubGlobal("requestAnimationFrame", (frame: () => void) => setTimeout(frame, 16));
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("drawing held back while the view scrolls", () => {
  it("draws at once at the end of the view", () => {
    const draw = vi.fn();
    createNearViewTracker(viewAt(700)).drawWhenSettled(draw);
    expect(draw).toHaveBeenCalledOnce();
  });

  it("waits until the view has been still, then draws one a frame; a call-off is never drawn", () => {
    const root = viewAt(100);
    const tracker = createNearViewTracker(root);
    const drawn: string[] = [];
    root.dispatchEvent(new Event("scroll"));
    tracker.drawWhenSettled(() => drawn.push("a"));
    const callOff = tracker.drawWhenSettled(() => drawn.push("b"));
    tracker.drawWhenSettled(() => drawn.push("c"));
    callOff();

    vi.advanceTimersByTime(SETTLE_MS - 20);
    root.dispatchEvent(new Event("scroll"));
    vi.advanceTimersByTime(SETTLE_MS - 1);
    expect(drawn).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(drawn).toEqual(["a"]);
    vi.advanceTimersByTime(15);
    expect(drawn).toEqual(["a"]);
    vi.advanceTimersByTime(100);
    expect(drawn).toEqual(["a", "c"]);
  });
});
