import { Box } from "@chakra-ui/react";
import { useEffect, useState } from "react";
import { useConversationStore } from "../../state/conversationStore";
import { CodeCell } from "./CodeCell";
import { PendingCell } from "./PendingAnswers";
import { StaticCode } from "./StaticCode";
import { UserMessage } from "./UserMessage";

// Keywords, strings, numbers and a comment: every style and face the highlighter draws with.
const SAMPLE = "import pandas as pd\ndef total(frame):\n    return frame['n'].sum() + 1.5  # a comment";
const OUTPUT = { type: "string", data: "42" } as const;
// Not the index of any message, so the cell reads no run, edit or record of a real one.
const NO_MESSAGE = -1;

const isEmpty = (record: object) => Object.keys(record).length === 0;

/** Runs `work` once the page has nothing else to do, or a moment later where idle time is not reported. */
function whenIdle(work: () => void): () => void {
  if (typeof window.requestIdleCallback === "function") {
    const id = window.requestIdleCallback(work, { timeout: 2000 });
    return () => window.cancelIdleCallback(id);
  }
  const timer = setTimeout(work, 500);
  return () => clearTimeout(timer);
}

/**
 * Soon after the page has loaded, draws one question and answer where nobody can see or reach
 * them, for a few frames, with an answer streaming in. The page's first answer would
 * otherwise pay, as its code streams in and as it starts running, for work no later answer
 * repeats: the components' style rules, the editor's first build and the engine's first
 * painting of such cells (together some 300 ms here). Its code is also drawn as an answer
 * scrolled back into view first shows it, without an editor (some 5 ms off that first frame).
 */
export function AnswerWarmup() {
  const [phase, setPhase] = useState<"waiting" | "drawing" | "done">("waiting");
  // Only on an empty page: once a question is on its way, the page has its own cells to draw.
  const idle = useConversationStore((state) => state.messages.length === 0 && isEmpty(state.pendingAsks));
  useEffect(() => {
    if (!idle) {
      setPhase("done");
      return;
    }
    if (phase === "waiting") return whenIdle(() => setPhase("drawing"));
    if (phase !== "drawing") return;
    // Two frames after it is laid out, the cell has been painted once; where frames are held
    // back, it goes anyway.
    const finish = () => setPhase("done");
    let frame = requestAnimationFrame(() => (frame = requestAnimationFrame(finish)));
    const timer = setTimeout(finish, 500);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [phase, idle]);
  if (phase !== "drawing" || !idle) return null;
  return (
    <Box
      position="fixed"
      top={0}
      left={0}
      w="800px"
      maxW="100vw"
      opacity={0.001}
      pointerEvents="none"
      aria-hidden
      {...{ inert: "" }}
    >
      <UserMessage index={NO_MESSAGE} content="How many rows are there?" />
      <PendingCell code={SAMPLE} />
      <CodeCell index={NO_MESSAGE} content={SAMPLE} output={OUTPUT} />
      <StaticCode code={SAMPLE} onUse={() => {}} />
    </Box>
  );
}
