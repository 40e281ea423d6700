// Test support: stands in for the desktop host behind the bridge.
import { setTransport, type CommandArgs } from "../bridge/bridge";

export interface HostCall {
  command: string;
  args: CommandArgs;
}

/** Records every host call and answers each with `answer`; `setTransport(null)` ends it. */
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
