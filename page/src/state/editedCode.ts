// The code each shown cell holds now, edits included. Edits live in their cells (a message
// keeps the code the model returned), so whoever needs them, exporting for one, reads them here.
const sources = new Map<number, () => string>();

/** Registers how to read the current code of the cell at `index`; returns the unregistration. */
export function registerCellCode(index: number, read: () => string): () => void {
  sources.set(index, read);
  return () => {
    if (sources.get(index) === read) sources.delete(index);
  };
}

/** The code the cell at `index` shows, or undefined when no cell is shown there. */
export function currentCellCode(index: number): string | undefined {
  return sources.get(index)?.();
}

type EditListener = (index: number, code: string) => void;
const editListeners = new Set<EditListener>();

/** Tells whoever follows edits (the saved conversation) that the user changed a cell's code. */
export function noteCellEdit(index: number, code: string): void {
  for (const listener of editListeners) listener(index, code);
}

/** Follows the user's edits; returns the unsubscription. */
export function onCellEdit(listener: EditListener): () => void {
  editListeners.add(listener);
  return () => editListeners.delete(listener);
}
