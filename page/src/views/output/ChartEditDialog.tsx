import { CancelSaveFooter } from "../dialog/CancelSaveFooter";
import { Modal, ModalBody, ModalCloseButton, ModalContent, ModalHeader, ModalOverlay, Text } from "@chakra-ui/react";
import { projectRepositoryUrl } from "../../settings";
import { useHost } from "../../bridge/hostContext";
import { openExternal } from "../../bridge/openExternal";

interface ChartEditDialogProps {
  isOpen: boolean;
  /** Cancel, the close button, Escape and an overlay click all dismiss the dialog. */
  onDismiss: () => void;
  onSave: () => void;
}

// Chart editing is announced but not offered yet: the dialog only points to the project page.
export function ChartEditDialog({ isOpen, onDismiss, onSave }: ChartEditDialogProps) {
  const host = useHost();
  return (
    <Modal isOpen={isOpen} onClose={onDismiss} isCentered>
      <ModalOverlay />
      <ModalContent h="85vh" minH="85vh" maxW="85vw" borderRadius="1rem" boxShadow="lg" p="0.5rem" overflowY="auto">
        <ModalHeader>Edit chart</ModalHeader>
        <ModalCloseButton />
        <ModalBody>
          <Text fontSize="1.125rem">Editing functionality is coming very soon!</Text>
          <Text
            as="button"
            mt="0.5rem"
            fontSize="0.875rem"
            color="link"
            textDecoration="underline"
            cursor="pointer"
            onClick={() => void openExternal(host, projectRepositoryUrl)}
          >
            Follow updates on GitHub
          </Text>
        </ModalBody>
        <CancelSaveFooter onCancel={onDismiss} onSave={onSave} />
      </ModalContent>
    </Modal>
  );
}
