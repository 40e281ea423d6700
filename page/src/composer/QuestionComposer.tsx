import { Box, Flex, HStack, IconButton, Spinner } from "@chakra-ui/react";
import { useRef, useState, type ChangeEvent } from "react";
import { useConversation } from "../conversation/ConversationContext";
import { useShelf } from "../saved/ShelfContext";
import { chooseFiles } from "../files/chooseFiles";
import { isWaiting as anyWaiting, useConversationStore } from "../state/conversationStore";
import { AttachmentIcon, CloseIcon, SendIcon } from "../views/icons";
import { notify } from "../views/notify";
import { OutgoingDialog } from "../views/outgoing/OutgoingDialog";
import { unreadableFiles } from "../files/unreadableFiles";
import { ACCEPTED_EXTENSIONS } from "../files/fileKinds";
import { FileChip } from "./FileChip";
import { QuestionTextarea } from "./QuestionTextarea";
import { useReviewStore } from "../state/reviewRequests";

/** The question box at the bottom of the page: attach files, type, send. */
export function QuestionComposer() {
  const [question, setQuestion] = useState("");
  const [files, setFiles] = useState<File[]>([]);
  const chooser = useRef<HTMLInputElement>(null);
  const conversation = useConversation();
  const shelf = useShelf();
  const isWaiting = useConversationStore(anyWaiting);
  const review = useReviewStore((state) => state.pending);

  const onChoose = (event: ChangeEvent<HTMLInputElement>) => {
    const chosen = Array.from(event.target.files ?? []);
    // Cleared so that choosing the same file again still reports a choice.
    event.target.value = "";
    const kept = chooseFiles(chosen, notify);
    shelf.filesChosen(kept);
    setFiles((pending) => [...pending, ...kept]);
    void unreadableFiles(kept, notify).then((unreadable) =>
      setFiles((pending) => pending.filter((file) => !unreadable.includes(file))),
    );
  };

  const removeAt = (position: number) => setFiles((pending) => pending.filter((_, index) => index !== position));

  const send = () =>
    void conversation.ask({
      question,
      files,
      clearComposer: () => {
        setQuestion("");
        setFiles([]);
      },
    });

  return (
    <Box
      borderWidth="1px"
      borderRadius="40px"
      w="80%"
      maxW="800px"
      mx="auto"
      mb="1rem"
      overflow="auto"
      tabIndex={0}
      flexShrink={0}
      // The question field draws no ring of its own; the box around it shows where focus is.
      _focusWithin={{ borderColor: "blue.500", boxShadow: "outline" }}
    >
      <Flex align="flex-end" gap="0.5rem">
        <IconButton
          aria-label="Attach file"
          icon={<AttachmentIcon boxSize="24px" />}
          isRound
          variant="ghost"
          _hover={{ bg: "transparent" }}
          ml="0.5rem"
          mb="0.5rem"
          onClick={() => chooser.current?.click()}
        />
        <input ref={chooser} type="file" accept={ACCEPTED_EXTENSIONS.join(",")} multiple hidden onChange={onChoose} />
        <Flex direction="column" flex={1} minW={0} overflow="hidden">
          {files.length > 0 && (
            // The top padding leaves room for a chip's remove button, which sits half outside it.
            <HStack overflowX="auto" pt="0.75rem" pr="0.75rem" spacing="0.5rem">
              {files.map((file, index) => (
                <FileChip key={`${index}:${file.name}`} file={file} onRemove={() => removeAt(index)} />
              ))}
            </HStack>
          )}
          <QuestionTextarea value={question} onChange={setQuestion} onSubmit={send} />
        </Flex>
        {/* While the model thinks, the same place gives up on the question instead. */}
        <IconButton
          aria-label={isWaiting ? "Stop waiting" : "Send question"}
          icon={isWaiting ? <WaitingIcon /> : <SendIcon boxSize="18px" />}
          isRound
          variant="ghost"
          _hover={{ bg: "transparent" }}
          mr="0.5rem"
          mb="0.4rem"
          onClick={isWaiting ? conversation.stopWaiting : send}
        />
      </Flex>
      {review && (
        <OutgoingDialog
          outgoing={review.outgoing}
          onSend={() => review.decide(true)}
          onClose={() => review.decide(false)}
        />
      )}
    </Box>
  );
}

/** Still busy, and a cross to say that pressing gives up. */
function WaitingIcon() {
  return (
    <Flex position="relative" boxSize="28px" align="center" justify="center">
      <Spinner position="absolute" inset={0} boxSize="28px" thickness="2px" speed="0.9s" />
      <CloseIcon boxSize="12px" />
    </Flex>
  );
}
