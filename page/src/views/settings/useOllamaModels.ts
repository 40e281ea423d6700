// The models an Ollama server offers, asked through the host (the page cannot reach an
// arbitrary address itself), once the typed address has stood still for a moment.
import { useEffect, useState } from "react";
import { listOllamaModels } from "../../bridge/bridge";

const SETTLE_MS = 400;

/** The names at `address`, or none while it is not asked or cannot be reached. */
export function useOllamaModels(address: string, enabled: boolean): string[] {
  const [models, setModels] = useState<string[]>([]);
  useEffect(() => {
    setModels([]);
    if (!enabled || address.trim() === "") return;
    let current = true;
    const timer = setTimeout(() => {
      listOllamaModels(address).then(
        (names) => {
          if (current) setModels(Array.isArray(names) ? names : []);
        },
        // No server, no suggestions: the field stays free text.
        (error) => console.log("No model list from the Ollama server:", error),
      );
    }, SETTLE_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [address, enabled]);
  return models;
}
