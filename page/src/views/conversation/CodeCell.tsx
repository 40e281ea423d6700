import { Box, Button, Flex, HStack, VStack } from "@chakra-ui/react";
import { memo, useContext, useEffect, useRef, useState } from "react";
import { useConversation } from "../../conversation/ConversationContext";
import { isWaiting, replacesPendingCell, useConversationStore } from "../../state/conversationStore";
import { noteCellEdit, registerCellCode } from "../../state/editedCode";
import type { RunResult } from "../../state/types";
import { LumeraIcon } from "../icons";
import { NearViewContext } from "../nearView";
import { OutputView } from "../output/OutputView";
import { CodeEditor } from "./CodeEditor";
import { RunControl } from "./RunControl";
import { StaticCode } from "./StaticCode";
import { useEditorColorClass } from "./useEditorColorClass";

const HIDDEN = { display: "none" } as const;

interface CodeCellProps {
  index: number;
  content: string;
  output?: RunResult;
  /** Drawn again as the view scrolls: the code shows without an editor until the view settles. */
  scrolledIn?: boolean;
}

/**
 * An answer as a notebook cell: its code stays editable here and can be run again. It is
 * redrawn only when its own props or run change, not when other messages do.
 */
export const CodeCell = memo(function CodeCell({ index, content, output, scrolledIn = false }: CodeCellProps) {
  // The message keeps the code the model returned; a cell drawn again, or restored, starts from
  // its edit.
  const [startCode] = useState(() => useConversationStore.getState().edits[index] ?? content);
  // The editor holds the code; a press right after an edit runs the edited text.
  const latestCode = useRef(startCode);
  const edit = (text: string) => {
    latestCode.current = text;
    useConversationStore.getState().keepEdit(index, text);
    noteCellEdit(index, text);
  };
  const conversation = useConversation();
  const running = useConversationStore((state) => state.runs[index]);
  // Drawn while the pending cell still shows the code: hidden, and without an editor until the
  // pending cell hands its own over as it goes.
  const waiting = useConversationStore((state) => replacesPendingCell(state, index));
  const editor = useEditorWhenSettled(scrolledIn);
  useEditorColorClass();
  useEffect(() => registerCellCode(index, () => latestCode.current), [index]);

  return (
    <HStack w="100%" spacing="0.75rem" align="flex-start" style={waiting ? HIDDEN : undefined}>
      <Flex
        boxSize="36px"
        borderRadius="full"
        borderWidth="1px"
        overflow="hidden"
        flexShrink={0}
        align="center"
        justify="center"
      >
        <LumeraIcon />
      </Flex>
      <VStack
        w="100%"
        minW={0}
        spacing="0.5rem"
        align="flex-start"
        overflow="hidden"
        borderWidth="1px"
        borderRadius="0.75rem"
        borderTopLeftRadius="0.375rem"
      >
        <Box pt="1rem" pl="1rem">
          {/* Stopping ends the runtime with what it runs; the run then ends as stopped. */}
          <RunControl
            run={running}
            onRun={() => void conversation.rerun(index, latestCode.current)}
            onStop={conversation.stop}
          />
        </Box>
        <Box w="100%" px="1rem" pb="1rem">
          {waiting ? null : editor.started ? (
            <CodeEditor code={latestCode.current} onChange={edit} focused={editor.focused} />
          ) : (
            <StaticCode ref={editor.ref} code={latestCode.current} onUse={editor.start} />
          )}
        </Box>
        <Box w="100%" borderTopWidth="1px" borderTopStyle="dashed" p="1rem">
          <OutputView output={output} resultKey={String(index)} />
          {output?.type === "error" && output.codeError && <AskToFix error={output.data} />}
        </Box>
      </VStack>
    </HStack>
  );
});

// An editor costs many times more to draw than its code, and scrolling brings entries back
// into view one a frame: those show their code until the view has settled, then start their
// editors one a frame, what is in sight first, and at once when the user points at the code or
// moves the focus to it.
function useEditorWhenSettled(scrolledIn: boolean) {
  const tracker = useContext(NearViewContext);
  const ref = useRef<HTMLDivElement>(null);
  const [state, setState] = useState({ started: !scrolledIn || !tracker, focused: false });
  const start = (focused: boolean) => setState((now) => (now.started ? now : { started: true, focused }));
  useEffect(() => {
    if (state.started || !tracker || !ref.current) return;
    return tracker.drawWhenSettled(ref.current, () => start(false));
  }, [state.started, tracker]);
  return { ...state, ref, start };
}

function AskToFix({ error }: { error: string }) {
  const conversation = useConversation();
  // One question at a time: a fix waits until the question being answered has its answer.
  const waiting = useConversationStore(isWaiting);
  return (
    <Button mt="0.75rem" size="sm" variant="outline" isDisabled={waiting} onClick={() => void conversation.fix(error)}>
      Ask to fix
    </Button>
  );
}
