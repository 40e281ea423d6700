import { Flex, HStack } from "@chakra-ui/react";
import { ModelSettings } from "../settings/ModelSettings";
import { ConversationsButton } from "../saved/ConversationsButton";
import { ClearConversationButton } from "./ClearConversationButton";
import { EnvironmentStatus } from "./EnvironmentStatus";
import { ExportMenu } from "./ExportMenu";
import { ProductButton } from "./ProductButton";
import { RunAllButton } from "./RunAllButton";
import { ThemeToggle } from "./ThemeToggle";

export function Header() {
  return (
    <Flex
      as="header"
      w="100%"
      h="3.5rem"
      flexShrink={0}
      align="center"
      justify="space-between"
      py={2}
      px={4}
      fontWeight="semibold"
      position="relative"
      zIndex={10}
    >
      {/* Only the left group gives way when the window is narrow; it clips rather than wraps. */}
      <Flex as="h1" overflow="hidden" minW={0}>
        <ProductButton />
      </Flex>
      <HStack spacing={2} flexShrink={0}>
        <RunAllButton />
        <ExportMenu />
        <ConversationsButton />
        <ClearConversationButton />
        <EnvironmentStatus />
        <ModelSettings />
        <ThemeToggle size="sm" />
      </HStack>
    </Flex>
  );
}
