// Where the page is assembled: the host, the stores, the runtime and the conversation.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "@fontsource-variable/inter";
import "./theme/fonts.css";
import { App } from "./App";
import { showStoppedNotice } from "./views/crash/stoppedNotice";
import { createHost } from "./bridge/host";
import { windowTransport } from "./bridge/transport";
import { createConversationController } from "./conversation/controller";
import { pageRuntimeSession } from "./runtime/PyodideProvider";
import { useConversationStore } from "./state/conversationStore";
import { askToReview } from "./state/reviewRequests";
import { useSettingsStore } from "./state/settingsStore";
import { notify } from "./views/notify";

const host = createHost(windowTransport);
useSettingsStore.connectCredentials(
  { load: host.loadOpenAIKey, save: host.saveOpenAIKey },
  { load: host.loadCompatibleKey, save: host.saveCompatibleKey },
);
const session = pageRuntimeSession();
const controller = createConversationController({
  host,
  runtime: session,
  settings: useSettingsStore.getState,
  conversation: useConversationStore.getState,
  review: askToReview,
  notify,
});

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App host={host} session={session} controller={controller} />
  </StrictMode>,
);
showStoppedNotice();
