// The one pending review of what a send will carry: any send (typed, "Ask to fix" or an
// automatic fix) waits here for the user's answer, and the composer shows the dialog.
import { create } from "zustand";
import type { OutgoingRequest } from "./types";

interface PendingReview {
  outgoing: OutgoingRequest;
  decide: (send: boolean) => void;
}

export const useReviewStore = create<{ pending: PendingReview | undefined }>()(() => ({ pending: undefined }));

/** Shows `outgoing` and resolves true when the user chooses to send it. */
export function askToReview(outgoing: OutgoingRequest): Promise<boolean> {
  // A review still open is declined first, so no send waits for ever.
  useReviewStore.getState().pending?.decide(false);
  return new Promise<boolean>((resolve) =>
    useReviewStore.setState({
      pending: {
        outgoing,
        decide: (send) => {
          useReviewStore.setState({ pending: undefined });
          resolve(send);
        },
      },
    }),
  );
}
