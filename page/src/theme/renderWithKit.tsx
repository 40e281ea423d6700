// Test support: draws a view inside the kit's provider and the page theme, with a runtime
// context of the test's choosing, and records the host commands the view sends.
import { ChakraProvider } from "@chakra-ui/react";
import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { setTransport, type CommandArgs } from "../bridge/bridge";
import { PyodideContext } from "../runtime/PyodideProvider";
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

export function renderWithKit(ui: ReactElement, runtime: PyodideContextValue = { pyodide: undefined, isLoading: true }) {
  return render(
    <ChakraProvider theme={theme}>
      <PyodideContext.Provider value={runtime}>{ui}</PyodideContext.Provider>
    </ChakraProvider>,
  );
}
