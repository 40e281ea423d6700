// The model service that answers, with what it needs: the OpenAI key, the Ollama server's address, or
// the address (and the key, empty when none) of a server that speaks OpenAI's API.
export type ModelService =
  | { provider: "openai"; key: string }
  | { provider: "ollama"; address: string }
  | { provider: "compatible"; address: string; key: string };

export type ProviderName = ModelService["provider"];
