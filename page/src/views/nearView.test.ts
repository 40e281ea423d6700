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
  it("draws at once at the end of the view what is in sight there, and later what is not", () => {
    const root = viewAt(700);
    const tracker = createNearViewTracker(root);
    const inSight = document.createElement("div");
    const above = document.createElement("div");
    vi.spyOn(root, "getBoundingClientRect").mockReturnValue({ top: 0, bottom: 300 } as DOMRect);
    vi.spyOn(inSight, "getBoundingClientRect").mockReturnValue({ top: 100, bottom: 400 } as DOMRect);
    vi.spyOn(above, "getBoundingClientRect").mockReturnValue({ top: -900, bottom: -400 } as DOMRect);
    const drawn: string[] = [];
    tracker.drawWhenSettled(above, () => drawn.push("above"));
    tracker.drawWhenSettled(inSight, () => drawn.push("in sight"));
    expect(drawn).toEqual(["in sight"]);
    vi.advanceTimersByTime(1);
    expect(drawn).toEqual(["in sight", "above"]);
  });

  it("waits until the view has been still, then draws one a frame; a call-off is never drawn", () => {
    const root = viewAt(100);
    const tracker = createNearViewTracker(root);
    const chart = document.createElement("div");
    const drawn: string[] = [];
    root.dispatchEvent(new Event("scroll"));
    tracker.drawWhenSettled(chart, () => drawn.push("a"));
    const callOff = tracker.drawWhenSettled(chart, () => drawn.push("b"));
    tracker.drawWhenSettled(chart, () => drawn.push("c"));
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
