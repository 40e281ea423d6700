/**
 * Resolves once the page has painted what it holds now: the first frame's callbacks run before
 * its paint, the second frame's after it.
 */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}
