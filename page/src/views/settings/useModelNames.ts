// The models a local server offers, asked through the host (the page cannot reach an arbitrary
// address itself), once the typed address has stood still for a moment.
import { useEffect, useState } from "react";
import { useHost } from "../../bridge/hostContext";
import type { ProviderName } from "../../bridge/modelService";

const SETTLE_MS = 400;

/** The names the provider's server at `address` offers, or none while it is not asked or cannot be reached. */
export function useModelNames(provider: ProviderName, address: string, key: string, enabled: boolean): string[] {
  const host = useHost();
  const [models, setModels] = useState<string[]>([]);
  useEffect(() => {
    setModels([]);
    if (!enabled || provider === "openai" || address.trim() === "") return;
    let current = true;
    const timer = setTimeout(() => {
      const names = provider === "ollama" ? host.listOllamaModels(address) : host.listCompatibleModels(address, key);
      names.then(
        (listed) => {
          if (current) setModels(listed);
        },
        // No server, no suggestions: the field stays free text.
        (error) => console.log("No model list from the server:", error),
      );
    }, SETTLE_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [host, provider, address, key, enabled]);
  return models;
}
