// The code each cell holds now, edits included. A message keeps the code the model returned;
// edits live in their cells while drawn and in the store's edits, so whoever needs them,
// exporting for one, reads them here.
import { useConversationStore } from "./conversationStore";

const sources = new Map<number, () => string>();

/** Registers how to read the current code of the cell at `index`; returns the unregistration. */
export function registerCellCode(index: number, read: () => string): () => void {
  sources.set(index, read);
  return () => {
    if (sources.get(index) === read) sources.delete(index);
  };
}

/** The code the cell at `index` holds, or undefined when it was never edited nor is drawn. */
export function currentCellCode(index: number): string | undefined {
  return sources.get(index)?.() ?? useConversationStore.getState().edits[index];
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
