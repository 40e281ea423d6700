// Which conversation entries are near enough to the visible part of the view to be drawn.
// Every drawn entry costs style, layout and scrolling time and memory, however far away it is,
// so an entry far out of view gives way to an empty box of its height; its message, output and
// edits stay in the store and it is drawn again, as it was, when it comes near.
import { createContext } from "react";

export interface NearViewTracker {
  /** Calls `onChange` whenever the element comes near the view or goes far from it. */
  track(element: Element, onChange: (near: boolean) => void): () => void;
  /**
   * Whether the element is within reach of the end of the view (as far as a drawn entry stays
   * drawn); read once, when an entry first appears, which is when the view is about to be put
   * at its end.
   */
  isNear(element: Element): boolean;
  /**
   * An entry changed height by `grown` pixels as it was drawn again: above the visible part,
   * the view scrolls by as much so that what the user sees stays where it was.
   */
  keepInPlace(element: Element, grown: number): void;
  /**
   * Runs `draw` (a chart's, say: long enough to hold a frame back) at once while the view is at
   * its end, else once it has stopped scrolling, one draw a frame. Returns the cancellation.
   */
  drawWhenSettled(draw: () => void): () => void;
  disconnect(): void;
}

// An entry comes near within one view height of the visible part and goes far only beyond
// eight, so that scrolling back and forth does not redraw anything and a conversation of a few
// answers is drawn whole.
const NEAR_VIEWS = 1;
const FAR_VIEWS = 8;
// How long the view must be still before held-back drawing starts.
export const SETTLE_MS = 150;

export function createNearViewTracker(root: HTMLElement): NearViewTracker {
  const listeners = new Map<Element, (near: boolean) => void>();
  const tell = (near: boolean) => (entries: IntersectionObserverEntry[]) => {
    for (const entry of entries) if (entry.isIntersecting === near) listeners.get(entry.target)?.(near);
  };
  const margin = (views: number) => `${views * 100}% 0px`;
  const near = new IntersectionObserver(tell(true), { root, rootMargin: margin(NEAR_VIEWS) });
  const far = new IntersectionObserver(tell(false), { root, rootMargin: margin(FAR_VIEWS) });
  const draws = createSettledDraws(root);
  return {
    track(element, onChange) {
      listeners.set(element, onChange);
      near.observe(element);
      far.observe(element);
      return () => {
        listeners.delete(element);
        near.unobserve(element);
        far.unobserve(element);
      };
    },
    isNear(element) {
      const view = root.getBoundingClientRect();
      const box = element.getBoundingClientRect();
      const ahead = Math.max(0, root.scrollHeight - root.clientHeight - root.scrollTop);
      const reach = view.height * FAR_VIEWS;
      return box.bottom - ahead >= view.top - reach && box.top - ahead <= view.bottom + reach;
    },
    keepInPlace(element, grown) {
      if (grown !== 0 && element.getBoundingClientRect().top < root.getBoundingClientRect().top)
        root.scrollTop += grown;
    },
    drawWhenSettled: draws.add,
    disconnect() {
      near.disconnect();
      far.disconnect();
      listeners.clear();
      draws.stop();
    },
  };
}

function createSettledDraws(root: HTMLElement) {
  const waiting = new Set<() => void>();
  let lastScroll = -Infinity;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const onScroll = () => {
    lastScroll = performance.now();
  };
  root.addEventListener("scroll", onScroll, { passive: true });
  const atEnd = () => root.scrollHeight - root.clientHeight - root.scrollTop < 2;
  const schedule = (wait: number) => {
    if (timer === undefined) timer = setTimeout(next, wait);
  };
  // One draw, then a frame drawn before the next, so scrolling again is answered in between.
  function next() {
    timer = undefined;
    const wait = lastScroll + SETTLE_MS - performance.now();
    if (wait > 0) return schedule(wait);
    const [draw] = waiting;
    if (!draw) return;
    waiting.delete(draw);
    draw();
    if (waiting.size > 0) requestAnimationFrame(() => schedule(0));
  }
  return {
    add(draw: () => void) {
      // The newest answer's chart, or a reopened conversation's last, is drawn without delay.
      if (atEnd()) {
        draw();
        return () => {};
      }
      waiting.add(draw);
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
