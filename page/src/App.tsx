import { ChakraProvider, Flex } from "@chakra-ui/react";
import type { Host } from "./bridge/host";
import { HostContext } from "./bridge/hostContext";
import { QuestionComposer } from "./composer/QuestionComposer";
import { ConversationContext } from "./conversation/ConversationContext";
import type { ConversationController } from "./conversation/controller";
import type { ConversationShelf } from "./saved/shelf";
import { ShelfContext } from "./saved/ShelfContext";
import { PyodideProvider } from "./runtime/PyodideProvider";
import type { RuntimeSession } from "./runtime/runtimeSession";
import { theme } from "./theme/theme";
import { AnswerAnnouncer } from "./views/announce/AnswerAnnouncer";
import { AppErrorBoundary } from "./views/crash/AppErrorBoundary";
import { ConversationView } from "./views/conversation/ConversationView";
import { AnswerWarmup } from "./views/conversation/AnswerWarmup";
import { Header } from "./views/header/Header";
import { LoadFailureNotice } from "./views/runtime/LoadFailureNotice";
import { SavedFileChips } from "./views/saved/SavedFileChips";

export interface AppParts {
  host: Host;
  session: RuntimeSession;
  controller: ConversationController;
  shelf: ConversationShelf;
}

/** The page tree; the kit's provider also draws the notification area used by `notify`. */
export function App({ host, session, controller, shelf }: AppParts) {
  return (
    <ChakraProvider theme={theme}>
      <HostContext.Provider value={host}>
        <AppErrorBoundary>
          <PyodideProvider session={session}>
            <ConversationContext.Provider value={controller}>
              <ShelfContext.Provider value={shelf}>
                <MainColumn />
              </ShelfContext.Provider>
            </ConversationContext.Provider>
          </PyodideProvider>
        </AppErrorBoundary>
      </HostContext.Provider>
    </ChakraProvider>
  );
}

function MainColumn() {
  return (
    <Flex direction="column" h="100vh" gap={4}>
      <Header />
      <Flex as="main" direction="column" flex="1" minH={0} gap={4}>
        {/* First in Tab order, so the keyboard reaches the question before the answers; drawn last. */}
        <Flex order={1} flexShrink={0} direction="column" gap={2}>
          <QuestionComposer />
          {/* Above the question box, after it in Tab order. */}
          <Flex order={-1} direction="column">
            <SavedFileChips />
          </Flex>
        </Flex>
        <ConversationView />
        <AnswerAnnouncer />
      </Flex>
      <LoadFailureNotice />
      <AnswerWarmup />
    </Flex>
  );
}
