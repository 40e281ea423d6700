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
  // Kept at its end, the view may still be short of it while what was just drawn grows: its
  // own scrolls there hold nothing back.
  it.each([
    { view: "at its end", top: 700 },
    { view: "kept at its end, short of it", top: 400 },
  ])("draws at once what is in sight at the end, and then what is not: $view", ({ top }) => {
    const root = viewAt(top);
    const tracker = createNearViewTracker(root, { kept: () => true, keep() {} });
    const inSight = document.createElement("div");
    const above = document.createElement("div");
    const ahead = 700 - top;
    vi.spyOn(root, "getBoundingClientRect").mockReturnValue({ top: 0, bottom: 300, height: 300 } as DOMRect);
    vi.spyOn(inSight, "getBoundingClientRect").mockReturnValue({ top: 100 + ahead, bottom: 400 + ahead } as DOMRect);
    vi.spyOn(above, "getBoundingClientRect").mockReturnValue({ top: -900, bottom: -400 } as DOMRect);
    const drawn: string[] = [];
    tracker.drawWhenSettled(above, () => drawn.push("above"));
    tracker.drawWhenSettled(inSight, () => drawn.push("in sight"));
    expect(drawn).toEqual(["in sight"]);
    root.dispatchEvent(new Event("scroll"));
    vi.advanceTimersByTime(1);
    expect(drawn).toEqual(["in sight", "above"]);
  });

  it("waits until the view has been still, then draws one a frame; a call-off is never drawn", () => {
    const root = viewAt(100);
    const tracker = createNearViewTracker(root, { kept: () => false, keep() {} });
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

// Observers whose callbacks the test calls: the first made is the near one, the second the far.
let observers: ((entries: Partial<IntersectionObserverEntry>[]) => void)[] = [];
class CalledObserver extends QuietObserver {
  constructor(callback: (entries: Partial<IntersectionObserverEntry>[]) => void) {
    super();
    observers.push(callback);
  }
}

describe("entries coming near as the view scrolls", () => {
  it("draws and releases them one a frame, what is in sight first; one gone far or untracked before its frame is not drawn, one back near before its release is not released", () => {
    observers = [];
    vi.stubGlobal("IntersectionObserver", CalledObserver);
    const root = viewAt(100);
    const tracker = createNearViewTracker(root, { kept: () => false, keep() {} });
    vi.spyOn(root, "getBoundingClientRect").mockReturnValue({ top: 0, bottom: 300, height: 300 } as DOMRect);
    const told: string[] = [];
    const entry = (name: string, top: number) => {
      const element = document.createElement("div");
      vi.spyOn(element, "getBoundingClientRect").mockReturnValue({ top, bottom: top + 100 } as DOMRect);
      const untrack = tracker.track(element, (near) => told.push(`${name} ${near ? "near" : "far"}`));
      return { element, untrack };
    };
    const below = entry("below", 400);
    const inSight = entry("in sight", 100);
    const gone = entry("gone", 500);
    const dropped = entry("dropped", 600);
    const back = entry("back", 700);
    const [comeNear, goFar] = observers;
    root.dispatchEvent(new Event("scroll"));
    comeNear([below, inSight, gone, dropped, back].map(({ element }) => ({ target: element, isIntersecting: true })));
    goFar([gone, back].map(({ element }) => ({ target: element, isIntersecting: false })));
    comeNear([{ target: back.element, isIntersecting: true }]);
    dropped.untrack();

    vi.advanceTimersByTime(1);
    expect(told).toEqual(["in sight near"]);
    vi.advanceTimersByTime(15);
    expect(told).toEqual(["in sight near"]);
    vi.advanceTimersByTime(1);
    expect(told).toEqual(["in sight near", "below near"]);
    vi.advanceTimersByTime(100);
    expect(told).toEqual(["in sight near", "below near", "gone far", "back near"]);
  });
});

describe("an entry drawn again at another height", () => {
  // Drawn smaller than its stand-in, an entry above the view pulls a view held at its end up
  // with it: that view goes back to its end, any other keeps what the user sees in place.
  it.each([
    { view: "held at its end", kept: true, scrollTop: 700, putBack: 1 },
    { view: "scrolled away", kept: false, scrollTop: 660, putBack: 0 },
  ])("$view", ({ kept, scrollTop, putBack }) => {
    const root = viewAt(700);
    let keeps = 0;
    const tracker = createNearViewTracker(root, { kept: () => kept, keep: () => keeps++ });
    const above = document.createElement("div");
    vi.spyOn(root, "getBoundingClientRect").mockReturnValue({ top: 0, bottom: 300, height: 300 } as DOMRect);
    vi.spyOn(above, "getBoundingClientRect").mockReturnValue({ top: -900, bottom: -400 } as DOMRect);
    tracker.keepInPlace(above, -40);
    expect(keeps).toBe(putBack);
    expect(root.scrollTop).toBe(scrollTop);
  });
});
