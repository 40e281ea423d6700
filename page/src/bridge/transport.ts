// How a host call travels: the host injects window.__lumera before any page script runs.

export type CommandArgs = Record<string, unknown>;

export interface Transport {
  invoke(command: string, args: CommandArgs): Promise<unknown>;
  /** Sets the one receiver of the events the host pushes on its own; absent: there are none. */
  listen?(listener: (event: unknown) => void): void;
}

declare global {
  interface Window {
    __lumera?: Required<Transport>;
  }
}

/**
 * The window's transport. Outside the app (the Vite dev server in a plain browser) every call
 * fails with a clear text instead of hanging.
 */
export const windowTransport: Transport = {
  invoke(command, args) {
    const host = window.__lumera;
    if (!host) return Promise.reject(new Error("the desktop host is not available"));
    return host.invoke(command, args);
  },
  listen(listener) {
    window.__lumera?.listen(listener);
  },
};
