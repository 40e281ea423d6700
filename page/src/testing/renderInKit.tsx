// Test support: draws a view as the page does, inside the kit's provider and the page theme,
// with a runtime, runtime controls and a host of the test's choosing, and a conversation
// controller over them.
import { ChakraProvider, DarkMode } from "@chakra-ui/react";
import { render } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import type { PyodideRuntime } from "../protocol/runtimeHandle";
import { PyodideContext, RuntimeControlsContext, type RuntimeControls } from "../runtime/PyodideProvider";
import { theme } from "../theme/theme";
import { HostContext } from "../bridge/hostContext";
import type { Host } from "../bridge/host";
import { testHost } from "./recordHost";
import { ConversationContext } from "../conversation/ConversationContext";
import { createConversationController, type ConversationController } from "../conversation/controller";
import type { RuntimeSource } from "../conversation/runtimeAccess";
import { useConversationStore } from "../state/conversationStore";
import { askToReview } from "../state/reviewRequests";
import { useSettingsStore } from "../state/settingsStore";
import { notify } from "../views/notify";
import { createSaver } from "../saved/saver";
import { createShelf, type ConversationShelf } from "../saved/shelf";
import { ShelfContext } from "../saved/ShelfContext";
import { confirmChangedFile } from "../state/fileConfirmations";

export interface KitOptions {
  /** The ready runtime; without one the runtime is still loading. */
  runtime?: PyodideRuntime;
  controls?: RuntimeControls;
  /** The host the views reach; by default the one recordHost answers for. */
  host?: Host;
  /** Forces the dark colour mode. */
  dark?: boolean;
  /** The saved conversations; by default a shelf over the host that keeps nothing. */
  shelf?: ConversationShelf;
}

const idleControls: RuntimeControls = { restart: () => {}, reset: () => {}, loadError: undefined };

/** Renders `ui` in the kit; a rerender keeps the same surroundings. */
export function renderInKit(ui: ReactElement, options: KitOptions = {}) {
  const { runtime, controls = idleControls, dark = false, host = testHost } = options;
  const runtimeSource = {
    getState: () => (runtime ? ({ kind: "ready", runtime } as const) : ({ kind: "loading" } as const)),
    subscribe: () => () => {},
    restart: () => controls.restart(),
    reset: () => controls.reset(),
  };
  const controller: ConversationController = createConversationController({
    drawn: async () => {},
    betweenFrames: async () => {},
    host,
    runtime: runtimeSource,
    settings: useSettingsStore.getState,
    conversation: useConversationStore.getState,
    review: askToReview,
    notify,
  });
  const shelf = options.shelf ?? keepingNothing(host, controller, runtimeSource);
  const wrapper = ({ children }: { children: ReactNode }) => (
    <ChakraProvider theme={theme}>
      <HostContext.Provider value={host}>
        <PyodideContext.Provider value={{ pyodide: runtime, isLoading: runtime === undefined }}>
          <RuntimeControlsContext.Provider value={controls}>
            <ConversationContext.Provider value={controller}>
              <ShelfContext.Provider value={shelf}>
                {dark ? <DarkMode>{children}</DarkMode> : children}
              </ShelfContext.Provider>
            </ConversationContext.Provider>
          </RuntimeControlsContext.Provider>
        </PyodideContext.Provider>
      </HostContext.Provider>
    </ChakraProvider>
  );
  return render(ui, { wrapper });
}

function keepingNothing(host: Host, controller: ConversationController, runtime: RuntimeSource): ConversationShelf {
  const keep = () => false;
  const saver = createSaver({ host, store: useConversationStore, keep, notify });
  return createShelf({
    host,
    saver,
    controller,
    conversation: useConversationStore.getState,
    runtime,
    keep,
    notify,
    confirmChangedFile,
  });
}
