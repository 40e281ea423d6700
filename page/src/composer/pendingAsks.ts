// Questions waiting for their answer, so that "Stop waiting" can give up on every one of them.

const waiting = new Map<string, () => void>();
let issued = 0;

/** An id that no other ask of this page load carries. */
export function newAskId(): string {
  issued += 1;
  return `ask-${issued}`;
}

/** Registers how to give up on an ask; the returned function forgets it once it has ended. */
export function trackAsk(askId: string, giveUp: () => void): () => void {
  waiting.set(askId, giveUp);
  return () => waiting.delete(askId);
}

/** Gives up on every ask still waiting. */
export function stopWaiting(): void {
  const giveUps = [...waiting.values()];
  waiting.clear();
  for (const giveUp of giveUps) giveUp();
}
