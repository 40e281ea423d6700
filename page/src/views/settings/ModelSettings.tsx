import { useState } from "react";
import { ProviderButton } from "./ProviderButton";
import { SettingsDialog } from "./SettingsDialog";

export function ModelSettings() {
  const [isOpen, setIsOpen] = useState(false);
  // A new key at every opening mounts the dialog afresh from the stored settings, while an
  // unchanged key on closing lets its closing animation play.
  const [openings, setOpenings] = useState(0);

  const open = () => {
    setOpenings((count) => count + 1);
    setIsOpen(true);
  };

  return (
    <>
      <ProviderButton onOpen={open} />
      <SettingsDialog key={openings} isOpen={isOpen} onClose={() => setIsOpen(false)} />
    </>
  );
}
