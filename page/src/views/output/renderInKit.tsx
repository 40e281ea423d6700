import { ChakraProvider, DarkMode } from "@chakra-ui/react";
import { render } from "@testing-library/react";
import type { ReactElement } from "react";

/** Renders a view inside the UI kit, optionally forcing dark mode, for tests. */
export function renderInKit(ui: ReactElement, options: { dark?: boolean } = {}) {
  return render(<ChakraProvider>{options.dark ? <DarkMode>{ui}</DarkMode> : ui}</ChakraProvider>);
}
