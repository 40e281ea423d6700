import { useColorMode } from "@chakra-ui/react";
import { useEffect } from "react";

/**
 * Puts "cm-light" or "cm-dark" on the root element, where the editors' colour properties
 * live. The class is left in place when the last editor goes away.
 */
export function useEditorColorClass(): void {
  const { colorMode } = useColorMode();
  useEffect(() => {
    const root = document.documentElement.classList;
    const dark = colorMode === "dark";
    root.toggle("cm-dark", dark);
    root.toggle("cm-light", !dark);
  }, [colorMode]);
}
