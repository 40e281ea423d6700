// The runtime handle the page uses, over any channel.
import type { RuntimeChannel } from "../protocol/messages";
import type { PyodideRuntime } from "../protocol/runtimeHandle";

export function createRuntimeClient(channel: RuntimeChannel): PyodideRuntime {
  return {
    setGlobal: async (name, value) => void (await channel.call({ op: "setGlobal", name, value })),
    runPythonAsync: (source) => channel.call({ op: "runPythonAsync", source }),
    FS: {
      writeFile: async (path, data) => void (await channel.call({ op: "writeFile", path, data })),
      readdir: async (path) => (await channel.call({ op: "readdir", path })) as string[],
      isFile: async (path) => (await channel.call({ op: "isFile", path })) as boolean,
      unlink: async (path) => void (await channel.call({ op: "unlink", path })),
    },
  };
}
