import { useHost } from "../../bridge/hostContext";
import { Button, Menu, MenuButton, MenuItem, MenuList } from "@chakra-ui/react";
import type { KeyboardEvent } from "react";
import { exportConversation } from "../../export/exportConversation";
import { useConversationStore } from "../../state/conversationStore";

/** "Export": the conversation as a notebook or a script, offered once there is one. */
export function ExportMenu() {
  const host = useHost();
  const messages = useConversationStore((state) => state.messages);
  const filesInfo = useConversationStore((state) => state.filesInfo);
  if (messages.length === 0) return null;
  return (
    <Menu placement="bottom-end">
      {({ onClose }) => (
        <>
          {/* The kit moves focus into the list once it shows; Escape closes the menu before that too. */}
          <MenuButton
            as={Button}
            size="sm"
            variant="ghost"
            onKeyDown={(event: KeyboardEvent) => {
              if (event.key === "Escape") onClose();
            }}
          >
            Export
          </MenuButton>
          <MenuList fontSize="0.875rem" fontWeight="normal">
            <MenuItem onClick={() => void exportConversation(host, "ipynb", messages, filesInfo)}>
              Jupyter notebook (.ipynb)
            </MenuItem>
            <MenuItem onClick={() => void exportConversation(host, "py", messages, filesInfo)}>
              Python script (.py)
            </MenuItem>
          </MenuList>
        </>
      )}
    </Menu>
  );
}
