import { Button, ModalFooter } from "@chakra-ui/react";

interface CancelSaveFooterProps {
  onCancel: () => void;
  onSave: () => void;
}

/** The dialogs' footer: a red borderless "Cancel", then a blue filled "Save", at the right. */
export function CancelSaveFooter({ onCancel, onSave }: CancelSaveFooterProps) {
  return (
    <ModalFooter>
      <Button variant="ghost" colorScheme="red" mr={3} onClick={onCancel}>
        Cancel
      </Button>
      <Button colorScheme="blue" onClick={onSave}>
        Save
      </Button>
    </ModalFooter>
  );
}
