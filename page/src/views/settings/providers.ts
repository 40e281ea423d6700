import { ollamaProjectUrl, openAIPlatformUrl } from "../../settings";
import type { ProviderName } from "../../bridge/modelService";
import { DEFAULT_OLLAMA_ADDRESS } from "../../state/settingsStore";

export type Provider = ProviderName;

export interface ProviderTexts {
  name: string;
  fieldLabel: string;
  placeholder: string;
  missingHint: string;
  helpText: string;
  /** Absent: the help text names no page. */
  helpUrl?: string;
}

export const providerTexts: Record<Provider, ProviderTexts> = {
  openai: {
    name: "OpenAI",
    fieldLabel: "OpenAI API Key",
    placeholder: "Enter your OpenAI API Key",
    missingHint: "Please add your OpenAI API key or switch models.",
    helpText: "For more information about using OpenAI API, visit",
    helpUrl: openAIPlatformUrl,
  },
  ollama: {
    name: "Ollama",
    fieldLabel: "Ollama Port",
    placeholder: DEFAULT_OLLAMA_ADDRESS,
    missingHint: "Please target your Ollama port or switch models.",
    helpText: "For more information about leveraging Ollama to use AI locally, visit",
    helpUrl: ollamaProjectUrl,
  },
  compatible: {
    name: "OpenAI-compatible",
    fieldLabel: "Server address",
    placeholder: "http://127.0.0.1:8080/v1",
    missingHint: "Please set your server address or switch models.",
    helpText: "Any server that speaks OpenAI's Chat Completions API: llama.cpp's server, LM Studio, vLLM and others.",
  },
};

export interface StoredSettings {
  modelProvider: Provider;
  openAIKey: string | undefined;
  ollamaPort: string | undefined;
  serverAddress: string | undefined;
}

export interface StoredModels {
  openAIModel: string;
  ollamaModel: string;
  serverModel: string;
}

/** The model a provider asks, as stored (the defaults apply when nothing is). */
export function storedModel(provider: Provider, stored: StoredModels): string {
  return { openai: stored.openAIModel, ollama: stored.ollamaModel, compatible: stored.serverModel }[provider];
}

/** The header's text: the provider's name and model, or its name alone when no model is chosen (a compatible server then uses its own). */
export function providerLabel(provider: Provider, stored: StoredModels): string {
  const { name } = providerTexts[provider];
  const model = storedModel(provider, stored);
  return model ? `${name} · ${model}` : name;
}

/** The text the key or address field starts with for a provider: its stored value, or nothing. */
export function storedFieldText(provider: Provider, stored: StoredSettings): string {
  return { openai: stored.openAIKey, ollama: stored.ollamaPort, compatible: stored.serverAddress }[provider] ?? "";
}

/** The warning applies while the active provider has no key or address. */
export function isMissingCredential(stored: StoredSettings): boolean {
  return !storedFieldText(stored.modelProvider, stored);
}
