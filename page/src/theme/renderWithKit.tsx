// Test support: draws a view inside the kit's provider and the page theme, with a runtime
// context of the test's choosing, and records the host commands the view sends.
import { ChakraProvider } from "@chakra-ui/react";
import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { setTransport, type CommandArgs } from "../bridge/bridge";
import { PyodideContext, RuntimeControlsContext, type RuntimeControls } from "../runtime/PyodideProvider";
import type { PyodideContextValue } from "../runtime/types";
import { theme } from "./theme";

export interface HostCall {
  command: string;
  args: CommandArgs;
}

/** Stands in for the host: records every call and answers with `answer`. */
export function recordHost(answer: (call: HostCall) => Promise<unknown> = () => Promise.resolve(null)) {
  const calls: HostCall[] = [];
  setTransport({
    invoke(command, args) {
      calls.push({ command, args });
      return answer({ command, args });
    },
  });
  return calls;
}

const idleControls: RuntimeControls = { restart: () => {}, reset: () => {}, loadError: undefined };

export function renderWithKit(
  ui: ReactElement,
  runtime: PyodideContextValue = { pyodide: undefined, isLoading: true },
  controls: RuntimeControls = idleControls,
) {
  return render(
    <ChakraProvider theme={theme}>
      <PyodideContext.Provider value={runtime}>
        <RuntimeControlsContext.Provider value={controls}>{ui}</RuntimeControlsContext.Provider>
      </PyodideContext.Provider>
    </ChakraProvider>,
  );
}
