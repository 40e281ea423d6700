// Test support: stands in for the desktop host. Views drawn with renderInKit reach the host
// through the latest recorder.
import { createHost, type Host } from "../bridge/host";
import type { CommandArgs, Transport } from "../bridge/transport";

export interface HostCall {
  command: string;
  args: CommandArgs;
}

type Answer = (call: HostCall) => Promise<unknown>;

const absent: Answer = () => Promise.reject(new Error("no host in this test"));
let current: Answer = absent;

const testTransport: Transport = { invoke: (command, args) => current({ command, args }) };

/** The host that views drawn in tests reach. */
export const testHost: Host = createHost(testTransport);

/** Records every host call and answers each with `answer`; `forgetHost` ends it. */
export function recordHost(answer: Answer = () => Promise.resolve(null)): HostCall[] {
  const calls: HostCall[] = [];
  current = (call) => {
    calls.push(call);
    return answer(call);
  };
  return calls;
}

export function forgetHost(): void {
  current = absent;
}
