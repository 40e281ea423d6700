import { Button, Flex, Text, VStack } from "@chakra-ui/react";
import { projectRepositoryUrl } from "../../settings";
import { useHost } from "../../bridge/hostContext";
import { openExternal } from "../../bridge/openExternal";

export function CrashScreen() {
  const host = useHost();
  return (
    <Flex direction="column" h="100vh" align="center" justify="center" textAlign="center" p={4}>
      <VStack spacing={4}>
        <Text fontWeight="bold" fontSize="2xl">
          Apologies, something went wrong.
        </Text>
        <Text>Please reopen the app. If the issue persists, please reach out on our GitHub page.</Text>
        <Button colorScheme="teal" cursor="pointer" onClick={() => openExternal(host, projectRepositoryUrl)}>
          Go to GitHub
        </Button>
      </VStack>
    </Flex>
  );
}
