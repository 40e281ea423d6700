// Which conversation entries are near enough to the visible part of the view to hold their
// live parts (editor, chart, grid). Live parts cost drawing time and memory, so an entry far
// out of view shows a placeholder of the same size instead; its results stay in the store.
import { createContext, useContext } from "react";

export interface NearViewTracker {
  /** Calls `onChange` whenever the element comes near the view or goes far from it. */
  track(element: Element, onChange: (near: boolean) => void): () => void;
  /** Whether the element is near the view now; read once, when an entry first appears. */
  isNear(element: Element): boolean;
  disconnect(): void;
}

// An entry comes near within one view height of the visible part and goes far only beyond
// three, so that scrolling back and forth a little does not redraw anything.
const NEAR_VIEWS = 1;
const FAR_VIEWS = 3;

export function createNearViewTracker(root: HTMLElement): NearViewTracker {
  const listeners = new Map<Element, (near: boolean) => void>();
  const tell = (near: boolean) => (entries: IntersectionObserverEntry[]) => {
    for (const entry of entries) if (entry.isIntersecting === near) listeners.get(entry.target)?.(near);
  };
  const margin = (views: number) => `${views * 100}% 0px`;
  const near = new IntersectionObserver(tell(true), { root, rootMargin: margin(NEAR_VIEWS) });
  const far = new IntersectionObserver(tell(false), { root, rootMargin: margin(FAR_VIEWS) });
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
      const reach = view.height * NEAR_VIEWS;
      return box.bottom >= view.top - reach && box.top <= view.bottom + reach;
    },
    disconnect() {
      near.disconnect();
      far.disconnect();
      listeners.clear();
    },
  };
}

/** The conversation view's tracker; absent where nothing scrolls, and then everything is near. */
export const NearViewContext = createContext<NearViewTracker | undefined>(undefined);

/** Whether the entry around a view is near the visible part: true outside any entry. */
export const EntryNearContext = createContext(true);

export const useEntryNear = (): boolean => useContext(EntryNearContext);
