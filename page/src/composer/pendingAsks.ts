// Questions waiting for their answer, so that "Stop waiting" can give up on every one of them.

const waiting = new Map<string, () => void>();
// The host still knows asks of an earlier page load until they end, so ids differ per load too.
const pageLoad = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");
let issued = 0;

/** An id that no other ask carries, in this page load or an earlier one. */
export function newAskId(): string {
  issued += 1;
  return `ask-${pageLoad}-${issued}`;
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
