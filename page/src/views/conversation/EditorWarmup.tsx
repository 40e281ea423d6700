import { Box } from "@chakra-ui/react";
import { useEffect, useState } from "react";
import { warmUpEditor } from "./CodeEditor";

// Keywords, strings, numbers and a comment: every style and face the highlighter draws with.
const SAMPLE = "import pandas as pd\ndef total(frame):\n    return frame['n'].sum() + 1.5  # a comment";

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
 * Soon after the page has loaded, does the first editor's one-time work: its style sheets, the
 * parser, and the monospace faces in the weights and slant the highlighter uses, laid out once
 * in hidden text. Without this the first answer's cell pays for them while its code starts.
 */
export function EditorWarmup() {
  const [phase, setPhase] = useState<"waiting" | "drawing" | "done">("waiting");
  useEffect(() => {
    if (phase === "waiting")
      return whenIdle(() => {
        warmUpEditor(SAMPLE);
        setPhase("drawing");
      });
    if (phase !== "drawing") return;
    const timer = setTimeout(() => setPhase("done"), 1000);
    return () => clearTimeout(timer);
  }, [phase]);
  if (phase !== "drawing") return null;
  return (
    <Box position="fixed" top={0} left="-10000px" visibility="hidden" aria-hidden fontFamily="monospace">
      <span>{SAMPLE}</span> <b>def</b> <i># a comment</i>
    </Box>
  );
}
