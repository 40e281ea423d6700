import { Box, ChakraProvider, Flex } from "@chakra-ui/react";
import type { Host } from "./bridge/host";
import { HostContext } from "./bridge/hostContext";
import { QuestionComposer } from "./composer/QuestionComposer";
import { ConversationContext } from "./conversation/ConversationContext";
import type { ConversationController } from "./conversation/controller";
import { PyodideProvider } from "./runtime/PyodideProvider";
import type { RuntimeSession } from "./runtime/runtimeSession";
import { theme } from "./theme/theme";
import { AnswerAnnouncer } from "./views/announce/AnswerAnnouncer";
import { AppErrorBoundary } from "./views/crash/AppErrorBoundary";
import { ConversationView } from "./views/conversation/ConversationView";
import { EditorWarmup } from "./views/conversation/EditorWarmup";
import { Header } from "./views/header/Header";
import { LoadFailureNotice } from "./views/runtime/LoadFailureNotice";

export interface AppParts {
  host: Host;
  session: RuntimeSession;
  controller: ConversationController;
}

/** The page tree; the kit's provider also draws the notification area used by `notify`. */
export function App({ host, session, controller }: AppParts) {
  return (
    <ChakraProvider theme={theme}>
      <HostContext.Provider value={host}>
        <AppErrorBoundary>
          <PyodideProvider session={session}>
            <ConversationContext.Provider value={controller}>
              <MainColumn />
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
        <Box order={1} flexShrink={0}>
          <QuestionComposer />
        </Box>
        <ConversationView />
        <AnswerAnnouncer />
      </Flex>
      <LoadFailureNotice />
      <EditorWarmup />
    </Flex>
  );
}
