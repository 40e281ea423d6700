// What a send reaches in the running page: the stores, the host and the notifications.
import { askOllama, askOpenAI, cancelAsk } from "../bridge/bridge";
import { useConversationStore } from "../state/conversationStore";
import { useSettingsStore } from "../state/settingsStore";
import { notify } from "../views/notify";
import type { SendCollaborators } from "./sendQuestion";

export function pageCollaborators(clearComposer?: () => void): SendCollaborators {
  return {
    settings: useSettingsStore.getState,
    conversation: useConversationStore.getState,
    askOpenAI,
    askOllama,
    cancelAsk,
    notify,
    clearComposer,
  };
}
