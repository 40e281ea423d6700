import { IconButton, Tooltip, useColorMode } from "@chakra-ui/react";
import { MoonIcon, SunIcon } from "../icons";

export interface ThemeToggleProps {
  size?: "sm" | "md";
}

/** The only control that changes the colour mode; the kit keeps the choice across restarts. */
export function ThemeToggle({ size = "md" }: ThemeToggleProps) {
  const { colorMode, toggleColorMode } = useColorMode();
  const otherMode = colorMode === "light" ? "dark" : "light";

  return (
    <Tooltip label={`Switch to ${otherMode} mode`} fontSize="xs">
      <IconButton
        aria-label="Toggle theme"
        variant="ghost"
        size={size}
        icon={colorMode === "light" ? <MoonIcon /> : <SunIcon />}
        onClick={toggleColorMode}
      />
    </Tooltip>
  );
}
