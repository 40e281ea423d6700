import { Box } from "@chakra-ui/react";
import { useEffect, useRef, useState, type RefObject } from "react";
import { useConversationStore } from "../../state/conversationStore";
import { LumeraIcon } from "../icons";
import { ConversationEntry } from "./ConversationEntry";
import { createNearViewTracker, NearViewContext, type NearViewTracker, type ViewEnd } from "../nearView";
import { PendingAnswers } from "./PendingAnswers";

const ENTRY_SPACING = { "& > * + *": { marginTop: "0.75rem" } };

/** The conversation, oldest first, kept scrolled so the newest message is in sight. */
export function ConversationView() {
  const messages = useConversationStore((state) => state.messages);
  const opening = useConversationStore((state) => state.opening);
  const viewRef = useRef<HTMLDivElement>(null);
  const [content, setContent] = useState<HTMLDivElement | null>(null);
  const end = useNewestInSight(viewRef, content, messages);
  const tracker = useNearViewTracker(viewRef, end);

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
  const [end] = useState<ViewEnd>(() => ({
    // At the end as it is now counts too: content that shrank has pulled the view up with it,
    // and the scroll event that says so may not have come yet.
    kept() {
      const view = viewRef.current;
      if (!view || pinnedAt.current === undefined) return false;
      return view.scrollTop >= pinnedAt.current - 1 || view.scrollHeight - view.scrollTop - view.clientHeight < 2;
    },
    keep() {
      const view = viewRef.current;
      if (!view) return;
      // Scrolling costs the engine a pass over everything drawn, even to where the view already is.
      const bottom = Math.max(0, view.scrollHeight - view.clientHeight);
      if (Math.abs(view.scrollTop - bottom) >= 1) view.scrollTop = bottom;
      pinnedAt.current = view.scrollTop;
    },
  }));
  useEffect(() => end.keep(), [end, messages]);
  useEffect(() => {
    const view = viewRef.current;
    if (!view || !content || typeof ResizeObserver !== "function") return;
    // A scroll event can arrive after the content has grown, even the one of putting the view
    // at its end: its position, not its distance from the end, tells whether the user left.
    const onScroll = () => {
      if (view.scrollHeight - view.scrollTop - view.clientHeight < 2) pinnedAt.current = view.scrollTop;
      else if (!end.kept()) pinnedAt.current = undefined;
    };
    const grown = new ResizeObserver(() => {
      if (pinnedAt.current !== undefined) end.keep();
    });
    view.addEventListener("scroll", onScroll, { passive: true });
    grown.observe(content);
    return () => {
      view.removeEventListener("scroll", onScroll);
      grown.disconnect();
    };
  }, [viewRef, content, end]);
  return end;
}

/** Where IntersectionObserver is missing (tests), there is no tracker and everything is near. */
function useNearViewTracker(viewRef: RefObject<HTMLDivElement>, end: ViewEnd): NearViewTracker | undefined {
  const [tracker, setTracker] = useState<NearViewTracker>();
  useEffect(() => {
    if (!viewRef.current || typeof IntersectionObserver !== "function") return;
    const made = createNearViewTracker(viewRef.current, end);
    setTracker(made);
    return () => made.disconnect();
  }, [viewRef, end]);
  return tracker;
}
