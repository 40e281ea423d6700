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
  helpUrl: string;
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
};

export interface StoredSettings {
  modelProvider: Provider;
  openAIKey: string | undefined;
  ollamaPort: string | undefined;
}

export interface StoredModels {
  openAIModel: string;
  ollamaModel: string;
}

/** The model a provider asks, as stored (the defaults apply when nothing is). */
export function storedModel(provider: Provider, stored: StoredModels): string {
  return provider === "openai" ? stored.openAIModel : stored.ollamaModel;
}

/** The text the key or address field starts with for a provider: its stored value, or nothing. */
export function storedFieldText(provider: Provider, stored: StoredSettings): string {
  return (provider === "openai" ? stored.openAIKey : stored.ollamaPort) ?? "";
}

/** The warning applies while the active provider has no key or address. */
export function isMissingCredential(stored: StoredSettings): boolean {
  return !storedFieldText(stored.modelProvider, stored);
}
