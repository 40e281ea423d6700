// Test support: draws a view as the page does, inside the kit's provider and the page theme,
// with a runtime and runtime controls of the test's choosing.
import { ChakraProvider, DarkMode } from "@chakra-ui/react";
import { render } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import type { PyodideRuntime } from "../protocol/runtimeHandle";
import { PyodideContext, RuntimeControlsContext, type RuntimeControls } from "../runtime/PyodideProvider";
import { theme } from "../theme/theme";

export interface KitOptions {
  /** The ready runtime; without one the runtime is still loading. */
  runtime?: PyodideRuntime;
  controls?: RuntimeControls;
  /** Forces the dark colour mode. */
  dark?: boolean;
}

const idleControls: RuntimeControls = { restart: () => {}, reset: () => {}, loadError: undefined };

/** Renders `ui` in the kit; a rerender keeps the same surroundings. */
export function renderInKit(ui: ReactElement, options: KitOptions = {}) {
  const { runtime, controls = idleControls, dark = false } = options;
  const wrapper = ({ children }: { children: ReactNode }) => (
    <ChakraProvider theme={theme}>
      <PyodideContext.Provider value={{ pyodide: runtime, isLoading: runtime === undefined }}>
        <RuntimeControlsContext.Provider value={controls}>
          {dark ? <DarkMode>{children}</DarkMode> : children}
        </RuntimeControlsContext.Provider>
      </PyodideContext.Provider>
    </ChakraProvider>
  );
  return render(ui, { wrapper });
}
