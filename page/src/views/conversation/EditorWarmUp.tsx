import { Box } from "@chakra-ui/react";
import { useEffect, useState } from "react";
import { CodeEditor } from "./CodeEditor";

// Soon after the page has drawn, while it waits for the runtime and the first question.
const WARM_UP_DELAY_MS = 300;
const SAMPLE = "import pandas as pd\n\ndef total(df):\n    return df['x'].sum()  # sum\n";
const ignore = () => {};

/**
 * Draws one editor out of sight, once, while the page is idle: the first editor sets up its
 * style sheets and parser, which would otherwise stall a frame as the first answer's cell appears.
 */
export function EditorWarmUp() {
  const [phase, setPhase] = useState<"waiting" | "drawing" | "done">("waiting");
  useEffect(() => {
    if (phase === "waiting") {
      const timer = setTimeout(() => setPhase("drawing"), WARM_UP_DELAY_MS);
      return () => clearTimeout(timer);
    }
    if (phase === "drawing") {
      const frame = requestAnimationFrame(() => setPhase("done"));
      return () => cancelAnimationFrame(frame);
    }
  }, [phase]);
  if (phase !== "drawing") return null;
  return (
    <Box position="absolute" left={0} top={0} w="20rem" visibility="hidden" pointerEvents="none" aria-hidden>
      <CodeEditor code={SAMPLE} onChange={ignore} />
    </Box>
  );
}
