import {
  Box,
  Button,
  Checkbox,
  Heading,
  Modal,
  ModalBody,
  ModalCloseButton,
  ModalContent,
  ModalFooter,
  ModalHeader,
  ModalOverlay,
  Stack,
  Text,
} from "@chakra-ui/react";
import type { ReactNode } from "react";
import { useSettingsStore } from "../../state/settingsStore";
import type { OutgoingRequest } from "../../state/types";

interface OutgoingDialogProps {
  outgoing: OutgoingRequest;
  /** Before sending: "Send" and "Cancel"; afterwards the view only shows what went. */
  onSend?: () => void;
  /** Cancel, the close button, Escape and an overlay click. */
  onClose: () => void;
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Box as="section">
      <Heading as="h3" fontSize="md" mb="0.375rem">
        {title}
      </Heading>
      {children}
    </Box>
  );
}

// Texts travel verbatim, so they are shown verbatim: line breaks and spaces kept.
function Verbatim({ text, label }: { text: string; label?: string }) {
  return (
    <Box
      as="pre"
      aria-label={label}
      fontFamily="mono"
      fontSize="sm"
      whiteSpace="pre-wrap"
      wordBreak="break-word"
      borderWidth="1px"
      borderRadius="md"
      px="0.75rem"
      py="0.5rem"
    >
      {text}
    </Box>
  );
}

function earlierText(count: number): string {
  if (count === 0) return "No earlier messages go with it.";
  const noun = count === 1 ? "message goes" : "messages go";
  return `${count} earlier ${noun} with it: your questions and the code of the answers. File previews and results are never sent.`;
}

/** Everything one question sends to the model service, for the user to check; never the key. */
export function OutgoingDialog({ outgoing, onSend, onClose }: OutgoingDialogProps) {
  const reviewBeforeSending = useSettingsStore((state) => state.reviewBeforeSending);
  const setReviewBeforeSending = useSettingsStore((state) => state.setReviewBeforeSending);

  return (
    <Modal isOpen onClose={onClose} size="xl" scrollBehavior="inside">
      <ModalOverlay />
      <ModalContent>
        <ModalHeader>{onSend ? "What will be sent" : "What was sent"}</ModalHeader>
        <ModalCloseButton />
        <ModalBody>
          <Stack spacing="1rem">
            <Section title="Service">
              <Text>
                {outgoing.service}, at{" "}
                <Text as="span" fontFamily="mono" fontSize="sm" wordBreak="break-all">
                  {outgoing.address}
                </Text>
              </Text>
            </Section>
            <Section title="Question">
              <Verbatim text={outgoing.question} label="Question" />
            </Section>
            <Section title="File summaries">
              {outgoing.summaries.length === 0 ? (
                <Text>No file summaries go with it.</Text>
              ) : (
                <Stack spacing="0.5rem">
                  {outgoing.summaries.map(([name, summary]) => (
                    <Box key={name}>
                      <Text fontWeight="semibold">{name}</Text>
                      <Verbatim text={summary} label={`Summary of ${name}`} />
                    </Box>
                  ))}
                </Stack>
              )}
            </Section>
            <Section title="Earlier messages">
              <Text>{earlierText(outgoing.earlierMessages)}</Text>
            </Section>
          </Stack>
        </ModalBody>
        <ModalFooter justifyContent={onSend ? "space-between" : "flex-end"}>
          {onSend && (
            <Checkbox
              isChecked={reviewBeforeSending}
              onChange={(event) => setReviewBeforeSending(event.target.checked)}
            >
              Show what is sent before sending
            </Checkbox>
          )}
          <Box>
            {onSend ? (
              <>
                <Button variant="ghost" colorScheme="red" mr={3} onClick={onClose}>
                  Cancel
                </Button>
                <Button colorScheme="blue" onClick={onSend}>
                  Send
                </Button>
              </>
            ) : (
              <Button onClick={onClose}>Close</Button>
            )}
          </Box>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
