// The saved conversations the page was assembled with, for the views.
import { createContext, useContext } from "react";
import type { ConversationShelf } from "./shelf";

export const ShelfContext = createContext<ConversationShelf | undefined>(undefined);

export function useShelf(): ConversationShelf {
  const shelf = useContext(ShelfContext);
  if (!shelf) throw new Error("useShelf must be used within a ShelfContext provider");
  return shelf;
}
