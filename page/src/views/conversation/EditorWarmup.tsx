import { Box } from "@chakra-ui/react";
import { useEffect, useState } from "react";
import { CodeEditor } from "./CodeEditor";

// Keywords, strings and numbers, so that every face and style the highlighter uses is drawn.
const SAMPLE = "import pandas as pd\ndef total(frame):\n    return frame['n'].sum() + 1.5  # a comment";
const ignore = () => {};

/** Runs `work` once the page has nothing else to do, or a moment after the call where idle time is not reported. */
function whenIdle(work: () => void): () => void {
  if (typeof window.requestIdleCallback === "function") {
    const id = window.requestIdleCallback(work, { timeout: 2000 });
    return () => window.cancelIdleCallback(id);
  }
  const timer = setTimeout(work, 500);
  return () => clearTimeout(timer);
}

/**
 * Draws one hidden editor, once, soon after the page has loaded. The first editor of a page
 * pays for work no later one repeats (its style sheets, the monospace faces, the parser), and
 * without this it pays while the first answer's code starts running, as one long frame.
 */
export function EditorWarmup() {
  const [phase, setPhase] = useState<"waiting" | "drawing" | "done">("waiting");
  useEffect(() => {
    if (phase === "waiting") return whenIdle(() => setPhase("drawing"));
    if (phase !== "drawing") return;
    // Drawn once, then gone.
    let id = requestAnimationFrame(() => (id = requestAnimationFrame(() => setPhase("done"))));
    return () => cancelAnimationFrame(id);
  }, [phase]);
  if (phase !== "drawing") return null;
  return (
    <Box position="fixed" top={0} left="-10000px" w="400px" visibility="hidden" aria-hidden>
      <CodeEditor code={SAMPLE} onChange={ignore} />
    </Box>
  );
}
