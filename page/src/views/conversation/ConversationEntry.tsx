import { memo, useContext, useLayoutEffect, useRef, useState } from "react";
import { useMessage } from "../../state/conversationStore";
import type { Message } from "../../state/types";
import { NearViewContext } from "../nearView";
import { CodeCell } from "./CodeCell";
import { estimatedHeight } from "./entryHeight";
import { UserMessage } from "./UserMessage";

/**
 * One message of the conversation. It reads only its own message, so a change to another
 * message (or a new one) leaves it as drawn; far out of view it gives way to an empty box of
 * its height.
 */
export const ConversationEntry = memo(function ConversationEntry({ index }: { index: number }) {
  const message = useMessage(index);
  const { ref, drawn, scrolledIn, height } = useDrawnWhenNear(message);
  if (!message) return null;
  // An inline height: a generated class for every height would make the engine restyle the page.
  // Plain elements, and the same one drawn or not: the tracker follows this very element.
  if (!drawn) return <div ref={ref} style={{ height }} />;
  return (
    <div ref={ref}>
      {message.role === "user" ? (
        <UserMessage index={index} content={message.content} tableData={message.tableData} />
      ) : (
        <CodeCell index={index} content={message.content} output={message.output} scrolledIn={scrolledIn} />
      )}
    </div>
  );
});

function useDrawnWhenNear(message: Message | undefined) {
  const tracker = useContext(NearViewContext);
  const ref = useRef<HTMLDivElement>(null);
  const [drawn, setDrawn] = useState(tracker === undefined);
  // Drawn again as the view scrolled, rather than where it first appeared.
  const [scrolledIn, setScrolledIn] = useState(false);
  const drawnNow = useRef(drawn);
  drawnNow.current = drawn;
  // The height the empty box stands in with: the entry's own once it has been drawn.
  const [height, setHeight] = useState<number>();
  const standIn = drawn ? undefined : (height ?? (message ? estimatedHeight(message) : 0));
  // The last box shown, which a drawn entry is compared with.
  const shownStandIn = useRef<number>();
  if (standIn !== undefined) shownStandIn.current = standIn;

  useLayoutEffect(() => {
    const element = ref.current;
    if (!tracker || !element) return;
    let waiting: (() => void) | undefined;
    const release = () => {
      waiting?.();
      waiting = undefined;
      setHeight(element.getBoundingClientRect().height);
      setDrawn(false);
    };
    // What the user is working in stays drawn until they leave it.
    const inUse = () => element.contains(document.activeElement) || selectionWithin(element);
    const releaseWhenLeft = () => {
      const check = () => {
        if (!inUse()) release();
      };
      const onFocusOut = () => setTimeout(check);
      element.addEventListener("focusout", onFocusOut);
      document.addEventListener("selectionchange", check);
      waiting = () => {
        element.removeEventListener("focusout", onFocusOut);
        document.removeEventListener("selectionchange", check);
      };
    };
    // Settled before the first paint, so an entry appearing in view never shows an empty box;
    // the rest of a reopened conversation within reach follows, one entry a frame.
    const place = tracker.placeAtEnd(element);
    setDrawn(place === "near");
    let callOff = place === "within reach" ? tracker.drawWhenSettled(element, () => setDrawn(true)) : () => {};
    const untrack = tracker.track(element, (near) => {
      callOff();
      callOff = () => {};
      if (near) {
        waiting?.();
        waiting = undefined;
        if (!drawnNow.current) setScrolledIn(true);
        setDrawn(true);
      } else if (!waiting) {
        if (inUse()) releaseWhenLeft();
        else release();
      }
    });
    return () => {
      untrack();
      callOff();
      waiting?.();
    };
  }, [tracker]);

  // Drawn again, the entry may differ from the box that stood in for it (an estimate, say).
  useLayoutEffect(() => {
    const element = ref.current;
    if (!drawn || !tracker || !element || shownStandIn.current === undefined) return;
    tracker.keepInPlace(element, element.getBoundingClientRect().height - shownStandIn.current);
  }, [drawn, tracker]);

  return { ref, drawn, scrolledIn, height: standIn };
}

function selectionWithin(element: Element): boolean {
  const selection = document.getSelection();
  return !!selection && !selection.isCollapsed && selection.containsNode(element, true);
}
