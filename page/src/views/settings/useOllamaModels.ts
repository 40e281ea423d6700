// The models an Ollama server offers, asked through the host (the page cannot reach an
// arbitrary address itself), once the typed address has stood still for a moment.
import { useEffect, useState } from "react";
import { useHost } from "../../bridge/hostContext";

const SETTLE_MS = 400;

/** The names at `address`, or none while it is not asked or cannot be reached. */
export function useOllamaModels(address: string, enabled: boolean): string[] {
  const host = useHost();
  const [models, setModels] = useState<string[]>([]);
  useEffect(() => {
    setModels([]);
    if (!enabled || address.trim() === "") return;
    let current = true;
    const timer = setTimeout(() => {
      host.listOllamaModels(address).then(
        (names) => {
          if (current) setModels(names);
        },
        // No server, no suggestions: the field stays free text.
        (error) => console.log("No model list from the Ollama server:", error),
      );
    }, SETTLE_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [host, address, enabled]);
  return models;
}
