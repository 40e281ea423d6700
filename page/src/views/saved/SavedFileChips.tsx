import { Box, Button, HStack, Text } from "@chakra-ui/react";
import { useShelf } from "../../saved/ShelfContext";
import { useFileConfirmation } from "../../state/fileConfirmations";
import { useSavedFiles, type SavedFile } from "../../state/savedFiles";
import { ConfirmDialog } from "../dialog/ConfirmDialog";

const stateText: Record<Exclude<SavedFile["state"], "attached">, string> = {
  checking: "Checking…",
  missing: "Missing",
  changed: "Changed since it was used",
};

/** The reopened conversation's files that are not attached: each says why, with "Locate…". */
export function SavedFileChips() {
  const files = useSavedFiles((state) => state.files);
  const pending = useFileConfirmation((state) => state.pending);
  const shelf = useShelf();
  const unattached = files.filter((file) => file.state !== "attached");
  return (
    <>
      {unattached.length > 0 && (
        <HStack as="section" aria-label="Files of this conversation" w="80%" maxW="800px" mx="auto" flexWrap="wrap">
          {unattached.map(({ identity, state }) => (
            <HStack
              key={identity.name}
              data-saved-file={state}
              borderWidth="1px"
              borderRadius="xl"
              borderColor={state === "checking" ? undefined : "orange.400"}
              p="0.5rem"
              spacing="0.75rem"
            >
              <Box minW={0} maxW="240px">
                <Text fontSize="0.875rem" isTruncated>
                  {identity.name}
                </Text>
                <Text fontSize="0.75rem" color="text-muted">
                  {stateText[state as keyof typeof stateText]}
                </Text>
              </Box>
              {state !== "checking" && (
                <Button
                  size="xs"
                  variant="outline"
                  aria-label={`Locate ${identity.name}`}
                  onClick={() => void shelf.locate(identity.name)}
                >
                  Locate…
                </Button>
              )}
            </HStack>
          ))}
        </HStack>
      )}
      {pending && (
        <ConfirmDialog
          heading="Use a changed file?"
          text={`${pending.name} is not the file this conversation used: its contents differ. Answers run on it may differ from those shown.`}
          action="Use this file"
          onConfirm={() => pending.decide(true)}
          onCancel={() => pending.decide(false)}
        />
      )}
    </>
  );
}
