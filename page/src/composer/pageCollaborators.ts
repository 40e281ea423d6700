// What a send reaches in the running page: the stores, the host, the review and the notifications.
import { askOllama, askOpenAI, cancelAsk, requestAddress } from "../bridge/bridge";
import { useConversationStore } from "../state/conversationStore";
import { useSettingsStore } from "../state/settingsStore";
import { notify } from "../views/notify";
import { askToReview } from "../state/reviewRequests";
import type { SendCollaborators } from "./sendQuestion";

export function pageCollaborators(clearComposer?: () => void): SendCollaborators {
  return {
    settings: useSettingsStore.getState,
    conversation: useConversationStore.getState,
    askOpenAI,
    askOllama,
    cancelAsk,
    requestAddress,
    review: useSettingsStore.getState().reviewBeforeSending ? askToReview : undefined,
    notify,
    clearComposer,
  };
}
