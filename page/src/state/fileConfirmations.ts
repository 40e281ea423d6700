// The one pending question whether to use a located file that differs from the one a saved
// conversation used; the saved files' view shows it.
import { create } from "zustand";

interface PendingConfirmation {
  name: string;
  decide: (use: boolean) => void;
}

export const useFileConfirmation = create<{ pending: PendingConfirmation | undefined }>()(() => ({
  pending: undefined,
}));

/** Asks whether to use the changed file `name`; resolves true when the user agrees. */
export function confirmChangedFile(name: string): Promise<boolean> {
  useFileConfirmation.getState().pending?.decide(false);
  return new Promise<boolean>((resolve) =>
    useFileConfirmation.setState({
      pending: {
        name,
        decide: (use) => {
          useFileConfirmation.setState({ pending: undefined });
          resolve(use);
        },
      },
    }),
  );
}
