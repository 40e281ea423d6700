import {
  Box,
  Button,
  Flex,
  List,
  ListItem,
  Modal,
  ModalBody,
  ModalCloseButton,
  ModalContent,
  ModalHeader,
  ModalOverlay,
  Spinner,
  Text,
} from "@chakra-ui/react";
import { useState } from "react";
import type { ConversationEntry } from "../../bridge/savedReplies";
import { useShelf } from "../../saved/ShelfContext";
import { useSettingsStore } from "../../state/settingsStore";
import { errorText } from "../../utils/errorText";
import { ConfirmDialog } from "../dialog/ConfirmDialog";
import { ListIcon } from "../icons";

type Listing =
  { kind: "loading" } | { kind: "listed"; entries: ConversationEntry[] } | { kind: "failed"; error: string };

const dateText = (time: number) =>
  new Date(time).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
const questionsText = (count: number) => `${count} ${count === 1 ? "question" : "questions"}`;

/** "Conversations": the saved ones, newest first, to open, delete or start anew. */
export function ConversationsButton() {
  const shelf = useShelf();
  const keep = useSettingsStore((state) => state.keepConversations);
  const [isOpen, setIsOpen] = useState(false);
  const [listing, setListing] = useState<Listing>({ kind: "loading" });
  const [deleting, setDeleting] = useState<ConversationEntry | undefined>();

  const refresh = () =>
    shelf.list().then(
      (entries) => setListing({ kind: "listed", entries }),
      (error: unknown) => setListing({ kind: "failed", error: errorText(error) }),
    );
  const open = () => {
    setListing({ kind: "loading" });
    setIsOpen(true);
    void refresh();
  };
  const close = () => setIsOpen(false);
  const choose = (id: string) => {
    close();
    void shelf.open(id);
  };
  const startNew = () => {
    close();
    void shelf.startNew();
  };
  const remove = async (entry: ConversationEntry) => {
    setDeleting(undefined);
    await shelf.remove(entry.id);
    await refresh();
  };

  if (!keep) return null;
  return (
    <>
      {/* A narrow window keeps the header on one line: the button shows its icon alone. */}
      <Button size="sm" variant="ghost" aria-label="Conversations" onClick={open}>
        <ListIcon display={{ base: "inline", md: "none" }} />
        <Box as="span" display={{ base: "none", md: "inline" }}>
          Conversations
        </Box>
      </Button>
      <Modal isOpen={isOpen} onClose={close} scrollBehavior="inside">
        <ModalOverlay />
        <ModalContent maxW={{ base: "24rem", sm: "28rem", md: "36rem" }}>
          <ModalHeader>Conversations</ModalHeader>
          <ModalCloseButton />
          <ModalBody pb={6}>
            <Button size="sm" colorScheme="blue" mb={4} onClick={startNew}>
              New conversation
            </Button>
            <Entries listing={listing} currentId={shelf.currentId()} onChoose={choose} onDelete={setDeleting} />
          </ModalBody>
        </ModalContent>
      </Modal>
      {deleting && (
        <ConfirmDialog
          heading="Delete conversation"
          text={`Delete "${deleting.title || "Untitled"}"? It cannot be restored.`}
          action="Delete"
          onConfirm={() => void remove(deleting)}
          onCancel={() => setDeleting(undefined)}
        />
      )}
    </>
  );
}

interface EntriesProps {
  listing: Listing;
  currentId: string | undefined;
  onChoose: (id: string) => void;
  onDelete: (entry: ConversationEntry) => void;
}

function Entries({ listing, currentId, onChoose, onDelete }: EntriesProps) {
  if (listing.kind === "loading") return <Spinner size="sm" aria-label="Loading the saved conversations" />;
  if (listing.kind === "failed")
    return <Text role="alert">The saved conversations could not be listed: {listing.error}</Text>;
  if (listing.entries.length === 0) return <Text color="text-muted">No saved conversations yet.</Text>;
  return (
    <List spacing={2} aria-label="Saved conversations">
      {listing.entries.map((entry) => (
        <ListItem key={entry.id} data-conversation-entry>
          <Flex align="center" gap={2} borderWidth="1px" borderRadius="md" p={2}>
            <Button
              variant="ghost"
              flex="1"
              minW={0}
              h="auto"
              py={1}
              justifyContent="flex-start"
              textAlign="left"
              fontWeight="normal"
              aria-current={entry.id === currentId ? "true" : undefined}
              onClick={() => onChoose(entry.id)}
            >
              <Flex direction="column" minW={0}>
                <Text fontWeight="semibold" isTruncated>
                  {entry.title || "Untitled"}
                </Text>
                <Text fontSize="sm" color="text-muted">
                  {dateText(entry.updated)} · {questionsText(entry.questions)}
                </Text>
              </Flex>
            </Button>
            <Button size="sm" variant="ghost" colorScheme="red" onClick={() => onDelete(entry)}>
              Delete
            </Button>
          </Flex>
        </ListItem>
      ))}
    </List>
  );
}
