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
import { createSaver } from "./saved/saver";
import { createShelf } from "./saved/shelf";
import { useConversationStore } from "./state/conversationStore";
import { confirmChangedFile } from "./state/fileConfirmations";
import { askToReview } from "./state/reviewRequests";
import { useSettingsStore } from "./state/settingsStore";
import { afterPaint, betweenFrames } from "./utils/afterPaint";
import { notify } from "./views/notify";

const host = createHost(windowTransport);
useSettingsStore.connectCredentials(
  { load: host.loadOpenAIKey, save: host.saveOpenAIKey },
  { load: host.loadCompatibleKey, save: host.saveCompatibleKey },
);
const session = pageRuntimeSession(host);
const controller = createConversationController({
  host,
  runtime: session,
  settings: useSettingsStore.getState,
  conversation: useConversationStore.getState,
  review: askToReview,
  notify,
  drawn: afterPaint,
  betweenFrames,
});

const keep = () => useSettingsStore.getState().keepConversations;
const saver = createSaver({ host, store: useConversationStore, keep, notify });
const shelf = createShelf({
  host,
  saver,
  controller,
  conversation: useConversationStore.getState,
  runtime: session,
  keep,
  notify,
  confirmChangedFile,
});
// Turned back on, keeping saves the conversation shown from then on, whole once.
useSettingsStore.subscribe((state, previous) => {
  if (state.keepConversations && !previous.keepConversations) saver.resume();
});
void shelf.start();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App host={host} session={session} controller={controller} shelf={shelf} />
  </StrictMode>,
);
showStoppedNotice();
