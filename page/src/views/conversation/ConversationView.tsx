import { Box } from "@chakra-ui/react";
import { useEffect, useRef, useState, type RefObject } from "react";
import { useConversationStore } from "../../state/conversationStore";
import { LumeraIcon } from "../icons";
import { ConversationEntry } from "./ConversationEntry";
import { createNearViewTracker, NearViewContext, type NearViewTracker } from "../nearView";
import { PendingAnswers } from "./PendingAnswers";

const ENTRY_SPACING = { "& > * + *": { marginTop: "0.75rem" } };

/** The conversation, oldest first, kept scrolled so the newest message is in sight. */
export function ConversationView() {
  const messages = useConversationStore((state) => state.messages);
  const opening = useConversationStore((state) => state.opening);
  const viewRef = useRef<HTMLDivElement>(null);
  const [content, setContent] = useState<HTMLDivElement | null>(null);
  const tracker = useNearViewTracker(viewRef);
  useNewestInSight(viewRef, content, messages);

  return (
    <Box
      ref={viewRef}
      position="relative"
      flex="1"
      minH={0}
      minW={0}
      w="100%"
      py="1rem"
      overflowY="auto"
      display="flex"
      flexDirection="column"
      alignItems="center"
    >
      {messages.length === 0 ? (
        <Box position="absolute" top="40%" left="50%" transform="translate(-50%, -50%)" lineHeight={0}>
          <LumeraIcon boxSize="56px" />
        </Box>
      ) : (
        <NearViewContext.Provider value={tracker}>
          {/* A restored conversation's cells are drawn afresh, from their own saved code. */}
          {/* Block layout: a flex column lays out every entry again whenever one changes. */}
          <Box ref={setContent} key={opening} w="80%" maxW="800px" sx={ENTRY_SPACING} tabIndex={0}>
            {/* Entries are identified by position, so a cell keeps its edits as messages are added. */}
            {messages.map((_, index) => (
              <ConversationEntry key={index} index={index} />
            ))}
            <PendingAnswers />
          </Box>
        </NearViewContext.Provider>
      )}
    </Box>
  );
}

/**
 * A new message scrolls the view to its end, and the view stays there while what is shown grows
 * (a chart drawn, a reopened conversation's outputs laid out) until the user scrolls away.
 */
function useNewestInSight(viewRef: RefObject<HTMLDivElement>, content: HTMLElement | null, messages: unknown) {
  // Where the view was last put at its end; only a scroll above it is the user's leaving.
  const pinnedAt = useRef<number | undefined>(0);
  const toEnd = (view: HTMLElement) => {
    // Scrolling costs the engine a pass over everything drawn, even to where the view already is.
    const end = Math.max(0, view.scrollHeight - view.clientHeight);
    if (Math.abs(view.scrollTop - end) >= 1) view.scrollTop = end;
    pinnedAt.current = view.scrollTop;
  };
  useEffect(() => {
    if (viewRef.current) toEnd(viewRef.current);
  }, [viewRef, messages]);
  useEffect(() => {
    const view = viewRef.current;
    if (!view || !content || typeof ResizeObserver !== "function") return;
    // A scroll event can arrive after the content has grown, even the one of putting the view
    // at its end: its position, not its distance from the end, tells whether the user left.
    const onScroll = () => {
      if (view.scrollHeight - view.scrollTop - view.clientHeight < 2) pinnedAt.current = view.scrollTop;
      else if (pinnedAt.current !== undefined && view.scrollTop < pinnedAt.current - 1) pinnedAt.current = undefined;
    };
    const grown = new ResizeObserver(() => {
      if (pinnedAt.current !== undefined) toEnd(view);
    });
    view.addEventListener("scroll", onScroll, { passive: true });
    grown.observe(content);
    return () => {
      view.removeEventListener("scroll", onScroll);
      grown.disconnect();
    };
  }, [viewRef, content]);
}

/** Where IntersectionObserver is missing (tests), there is no tracker and everything is near. */
function useNearViewTracker(viewRef: RefObject<HTMLDivElement>): NearViewTracker | undefined {
  const [tracker, setTracker] = useState<NearViewTracker>();
  useEffect(() => {
    if (!viewRef.current || typeof IntersectionObserver !== "function") return;
    const made = createNearViewTracker(viewRef.current);
    setTracker(made);
    return () => made.disconnect();
  }, [viewRef]);
  return tracker;
}
