// The controller the page was assembled with, for the composer and the views.
import { createContext, useContext } from "react";
import type { ConversationController } from "./controller";

export const ConversationContext = createContext<ConversationController | undefined>(undefined);

export function useConversation(): ConversationController {
  const controller = useContext(ConversationContext);
  if (!controller) throw new Error("useConversation must be used within a ConversationContext provider");
  return controller;
}
