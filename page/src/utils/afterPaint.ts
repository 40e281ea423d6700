/**
 * Resolves once the page has painted what it holds now: the first frame's callbacks run before
 * its paint, the second frame's after it.
 */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

/** Resolves just after the page's next paint, before the frame after it begins. */
export function betweenFrames(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}
