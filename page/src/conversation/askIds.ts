// The host still knows asks of an earlier page load until they end, so ids differ per load too.
const pageLoad = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");
let issued = 0;

/** An id that no other ask carries, in this page load or an earlier one. */
export function newAskId(): string {
  issued += 1;
  return `ask-${pageLoad}-${issued}`;
}
