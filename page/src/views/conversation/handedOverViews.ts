import type { EditorView } from "@codemirror/view";

// A finished answer's code is already laid out in its pending cell's editor. Its own cell,
// drawn as the pending cell goes, takes that editor over: building the same editor anew holds
// the frame of the swap back by tens of milliseconds.
const waiting = new Map<string, EditorView>();

/** Keeps a view that is no longer shown for a cell about to show the same code; ends it if none does. */
export function handOver(view: EditorView): void {
  const code = view.state.doc.toString();
  waiting.get(code)?.destroy();
  waiting.set(code, view);
  // The cell is drawn in the same task as the pending cell goes, or not for a while.
  setTimeout(() => {
    if (waiting.get(code) !== view) return;
    waiting.delete(code);
    view.destroy();
  });
}

/** A view handed over with exactly this code, now the caller's to show and end. */
export function takeOver(code: string): EditorView | undefined {
  const view = waiting.get(code);
  waiting.delete(code);
  return view;
}
