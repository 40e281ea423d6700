// Which conversation entries are near enough to the visible part of the view to be drawn.
// Every drawn entry costs style, layout and scrolling time and memory, however far away it is,
// so an entry far out of view gives way to an empty box of its height; its message, output and
// edits stay in the store and it is drawn again, as it was, when it comes near.
import { createContext } from "react";

export type Place = "near" | "within reach" | "far";

export interface NearViewTracker {
  /** Calls `onChange` whenever the element comes near the view or goes far from it. */
  track(element: Element, onChange: (near: boolean) => void): () => void;
  /**
   * Where the element will be once the view is at its end, which is where an entry's first
   * appearance puts it: near (drawn at once), within reach (drawn soon, as far as a drawn entry
   * stays drawn), or far.
   */
  placeAtEnd(element: Element): Place;
  /**
   * An entry changed height by `grown` pixels as it was drawn again: above the visible part,
   * the view scrolls by as much so that what the user sees stays where it was (unless it is
   * kept at its end).
   */
  keepInPlace(element: Element, grown: number): void;
  /**
   * Runs `draw` of `element` (a chart's, say: long enough to hold a frame back) at once when
   * the view is kept at its end with the element in sight there, else once the view has stopped
   * scrolling, one draw a frame. Returns the cancellation.
   */
  drawWhenSettled(element: Element, draw: () => void): () => void;
  disconnect(): void;
}

// An entry comes near within one view height of the visible part and goes far only beyond
// eight, so that scrolling back and forth does not redraw anything and a conversation of a few
// answers is drawn whole.
const NEAR_VIEWS = 1;
const FAR_VIEWS = 8;
// How long the view must be still before held-back drawing starts.
export const SETTLE_MS = 150;

/** The view's end, where it follows the newest message until the user scrolls away. */
export interface ViewEnd {
  /** Whether the view is held there: its own scrolls, as what is drawn changes, are no moving about. */
  kept(): boolean;
  /** Puts the view there again. */
  keep(): void;
}

export function createNearViewTracker(root: HTMLElement, end: ViewEnd): NearViewTracker {
  const listeners = new Map<Element, (near: boolean) => void>();
  const draws = createDraws(root, end);
  // Entries that came near, or went far, and wait for their frame.
  const coming = new Map<Element, () => void>();
  const going = new Map<Element, () => void>();
  const stop = (waiting: Map<Element, () => void>, element: Element) => {
    waiting.get(element)?.();
    waiting.delete(element);
  };
  // Tells the entry in a frame of its own, what is in sight first.
  const queue = (waiting: Map<Element, () => void>, target: Element, near: boolean) =>
    waiting.set(
      target,
      draws.add(
        target,
        () => {
          waiting.delete(target);
          listeners.get(target)?.(near);
        },
        "next frame",
      ),
    );
  // Scrolling brings several entries near at once, each an editor and maybe a table to draw:
  // they are drawn one a frame, what is in sight first, so that no frame holds them all.
  const comeNear = (entries: IntersectionObserverEntry[]) => {
    for (const { target, isIntersecting } of entries) {
      if (!isIntersecting) continue;
      stop(going, target);
      if (!coming.has(target)) queue(coming, target, true);
    }
  };
  // Releasing is queued the same way: several entries go far at once, and a chart's release
  // alone restyles the whole page.
  const goFar = (entries: IntersectionObserverEntry[]) => {
    for (const { target, isIntersecting } of entries) {
      if (isIntersecting || going.has(target)) continue;
      stop(coming, target);
      queue(going, target, false);
    }
  };
  const margin = (views: number) => `${views * 100}% 0px`;
  const near = new IntersectionObserver(comeNear, { root, rootMargin: margin(NEAR_VIEWS) });
  const far = new IntersectionObserver(goFar, { root, rootMargin: margin(FAR_VIEWS) });
  return {
    track(element, onChange) {
      listeners.set(element, onChange);
      near.observe(element);
      far.observe(element);
      return () => {
        stop(coming, element);
        stop(going, element);
        listeners.delete(element);
        near.unobserve(element);
        far.unobserve(element);
      };
    },
    placeAtEnd(element) {
      const within = withinAtEnd(root, element);
      return within(NEAR_VIEWS) ? "near" : within(FAR_VIEWS) ? "within reach" : "far";
    },
    keepInPlace(element, grown) {
      if (grown === 0) return;
      // A view held at its end stays there, though the entry's shrinking just pulled it up.
      if (end.kept()) end.keep();
      else if (element.getBoundingClientRect().top < root.getBoundingClientRect().top) root.scrollTop += grown;
    },
    drawWhenSettled: (element, draw) => draws.add(element, draw, "settled"),
    disconnect() {
      near.disconnect();
      far.disconnect();
      listeners.clear();
      coming.clear();
      going.clear();
      draws.stop();
    },
  };
}

// Whether the element is within `views` view heights of the visible part once the view is at its end.
function withinAtEnd(root: HTMLElement, element: Element) {
  const view = root.getBoundingClientRect();
  const box = element.getBoundingClientRect();
  const ahead = Math.max(0, root.scrollHeight - root.clientHeight - root.scrollTop);
  return (views: number) =>
    box.bottom - ahead >= view.top - view.height * views && box.top - ahead <= view.bottom + view.height * views;
}

// When a queued draw may run: in the next frame free of other drawing, or only once the view
// has also stopped scrolling.
type DrawWhen = "next frame" | "settled";

function createDraws(root: HTMLElement, end: ViewEnd) {
  const waiting = new Map<() => void, { element: Element; when: DrawWhen }>();
  let lastScroll = -Infinity;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // Set from one draw until the frame after it has been drawn.
  let framePending = false;
  const onScroll = () => {
    if (!end.kept()) lastScroll = performance.now();
  };
  root.addEventListener("scroll", onScroll, { passive: true });
  const inSight = (element: Element) => {
    const view = root.getBoundingClientRect();
    const box = element.getBoundingClientRect();
    return box.bottom >= view.top && box.top <= view.bottom;
  };
  const schedule = (wait: number) => {
    if (timer === undefined && !framePending) timer = setTimeout(next, wait);
  };
  // One draw, what is in sight first, then a frame drawn before the next, so that scrolling
  // again is answered in between.
  function next() {
    timer = undefined;
    const settleIn = lastScroll + SETTLE_MS - performance.now();
    let chosen: (() => void) | undefined;
    for (const [draw, { element, when }] of waiting) {
      if (when === "settled" && settleIn > 0) continue;
      chosen ??= draw;
      if (inSight(element)) {
        chosen = draw;
        break;
      }
    }
    if (chosen) {
      waiting.delete(chosen);
      chosen();
      framePending = true;
      requestAnimationFrame(() => {
        framePending = false;
        if (waiting.size > 0) schedule(0);
      });
    } else if (waiting.size > 0) schedule(settleIn);
  }
  return {
    add(element: Element, draw: () => void, when: DrawWhen) {
      // The newest answer's chart, or a reopened conversation's last, is drawn without delay,
      // though the view may not have reached its end yet.
      if (when === "settled" && end.kept() && withinAtEnd(root, element)(0)) {
        draw();
        return () => {};
      }
      waiting.set(draw, { element, when });
      schedule(0);
      return () => waiting.delete(draw);
    },
    stop() {
      root.removeEventListener("scroll", onScroll);
      clearTimeout(timer);
      waiting.clear();
    },
  };
}

/** The conversation view's tracker; absent where nothing scrolls, and then everything is near. */
export const NearViewContext = createContext<NearViewTracker | undefined>(undefined);
