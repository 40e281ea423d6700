// The host the page was assembled with, for the views.
import { createContext, useContext } from "react";
import type { Host } from "./host";

export const HostContext = createContext<Host | undefined>(undefined);

export function useHost(): Host {
  const host = useContext(HostContext);
  if (!host) throw new Error("useHost must be used within a HostContext provider");
  return host;
}
