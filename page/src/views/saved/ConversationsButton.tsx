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
import { useEffect, useRef, useState } from "react";
import type { ConversationEntry } from "../../bridge/savedReplies";
import { useShelf } from "../../saved/ShelfContext";
import { useSettingsStore } from "../../state/settingsStore";
import { errorText } from "../../utils/errorText";
import { ConfirmDialog } from "../dialog/ConfirmDialog";
import { ListIcon } from "../icons";

interface Listed {
  kind: "listed";
  entries: ConversationEntry[];
  /** Where the entries not shown yet start; null when all are shown. */
  next: string | null;
  more?: "loading" | { error: string };
}
type Listing = { kind: "loading" } | Listed | { kind: "failed"; error: string };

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
  // The first entry "Show more" brought, which takes the focus from the button.
  const [focusFrom, setFocusFrom] = useState<number | undefined>();
  // Each listing supersedes the ones before: a late page is not added to a list drawn since.
  const latest = useRef(0);

  const refresh = () => {
    const mine = ++latest.current;
    setFocusFrom(undefined);
    return shelf.list().then(
      (page) => {
        if (mine === latest.current) setListing({ kind: "listed", entries: page.conversations, next: page.next });
      },
      (error: unknown) => {
        if (mine === latest.current) setListing({ kind: "failed", error: errorText(error) });
      },
    );
  };
  const showMore = (shown: Listed) => {
    if (shown.next === null || shown.more === "loading") return;
    const mine = ++latest.current;
    setListing({ ...shown, more: "loading" });
    shelf.list(shown.next).then(
      (page) => {
        if (mine !== latest.current) return;
        setFocusFrom(shown.entries.length);
        setListing({ kind: "listed", entries: [...shown.entries, ...page.conversations], next: page.next });
      },
      (error: unknown) => {
        if (mine === latest.current) setListing({ ...shown, more: { error: errorText(error) } });
      },
    );
  };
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
            <Entries
              listing={listing}
              currentId={shelf.currentId()}
              focusFrom={focusFrom}
              onChoose={choose}
              onDelete={setDeleting}
              onShowMore={showMore}
            />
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
  focusFrom: number | undefined;
  onChoose: (id: string) => void;
  onDelete: (entry: ConversationEntry) => void;
  onShowMore: (shown: Listed) => void;
}

function Entries({ listing, currentId, focusFrom, onChoose, onDelete, onShowMore }: EntriesProps) {
  const focused = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    focused.current?.focus();
  }, [focusFrom]);
  if (listing.kind === "loading") return <Spinner size="sm" aria-label="Loading the saved conversations" />;
  if (listing.kind === "failed")
    return <Text role="alert">The saved conversations could not be listed: {listing.error}</Text>;
  if (listing.entries.length === 0) return <Text color="text-muted">No saved conversations yet.</Text>;
  // A page that came back empty leaves the focus on the last entry, as the button went.
  const focusIndex = focusFrom === undefined ? -1 : Math.min(focusFrom, listing.entries.length - 1);
  const { more } = listing;
  return (
    <>
      <List spacing={2} aria-label="Saved conversations">
        {listing.entries.map((entry, index) => (
          <ListItem key={entry.id} data-conversation-entry>
            <Flex align="center" gap={2} borderWidth="1px" borderRadius="md" p={2}>
              <Button
                ref={index === focusIndex ? focused : undefined}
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
      {typeof more === "object" && <Text role="alert">More conversations could not be listed: {more.error}</Text>}
      {listing.next !== null && (
        <Button
          size="sm"
          variant="outline"
          mt={3}
          aria-busy={more === "loading" || undefined}
          rightIcon={more === "loading" ? <Spinner size="xs" /> : undefined}
          onClick={() => onShowMore(listing)}
        >
          Show more
        </Button>
      )}
    </>
  );
}
