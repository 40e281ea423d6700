import { ChakraProvider, Flex } from "@chakra-ui/react";
import { QuestionComposer } from "./composer/QuestionComposer";
import { PyodideProvider } from "./runtime/PyodideProvider";
import { theme } from "./theme/theme";
import { AppErrorBoundary } from "./views/crash/AppErrorBoundary";
import { ConversationView } from "./views/conversation/ConversationView";
import { Header } from "./views/header/Header";
import { LoadFailureNotice } from "./views/runtime/LoadFailureNotice";

/** The page tree; the kit's provider also draws the notification area used by `notify`. */
export function App() {
  return (
    <ChakraProvider theme={theme}>
      <AppErrorBoundary>
        <PyodideProvider>
          <MainColumn />
        </PyodideProvider>
      </AppErrorBoundary>
    </ChakraProvider>
  );
}

function MainColumn() {
  return (
    <Flex direction="column" h="100vh" gap={4}>
      <Header />
      <ConversationView />
      <QuestionComposer />
      <LoadFailureNotice />
    </Flex>
  );
}
