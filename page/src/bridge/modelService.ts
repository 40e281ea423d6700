// The model service that answers, with what it needs: the OpenAI key or the Ollama server's address.
export type ModelService = { provider: "openai"; key: string } | { provider: "ollama"; address: string };

export type ProviderName = ModelService["provider"];
