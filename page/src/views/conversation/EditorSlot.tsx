import { Box } from "@chakra-ui/react";
import { useLayoutEffect, useRef, useState } from "react";
import { CodeEditor } from "./CodeEditor";
import { useEntryNear } from "../nearView";

interface EditorSlotProps {
  code: string;
  onChange: (code: string) => void;
}

/**
 * The cell's editor while the cell is near the view or holds the focus; otherwise the code as
 * plain text at the height the editor last had, so nothing around it moves.
 */
export function EditorSlot({ code, onChange }: EditorSlotProps) {
  const near = useEntryNear();
  const [focused, setFocused] = useState(false);
  const slot = useRef<HTMLDivElement>(null);
  const height = useRef<number>();
  const live = near || focused;

  useLayoutEffect(() => {
    if (live && slot.current) height.current = slot.current.offsetHeight;
  });

  return (
    <Box
      ref={slot}
      w="100%"
      px="1rem"
      pb="1rem"
      h={live ? undefined : height.current}
      onFocus={() => setFocused(true)}
      onBlur={(event) => setFocused(event.currentTarget.contains(event.relatedTarget))}
    >
      {live ? (
        <CodeEditor code={code} onChange={onChange} />
      ) : (
        <Box as="pre" data-code-placeholder h="100%" m={0} overflow="hidden" fontFamily="monospace">
          {code}
        </Box>
      )}
    </Box>
  );
}
