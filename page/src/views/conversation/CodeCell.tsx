import { Box, Button, Flex, HStack, IconButton, Tooltip, VStack } from "@chakra-ui/react";
import { fixQuestion } from "../../composer/fixQuestion";
import { pageCollaborators } from "../../composer/pageCollaborators";
import { sendQuestion } from "../../composer/sendQuestion";
import { useEffect, useRef, useState } from "react";
import { usePyodide } from "../../runtime/PyodideProvider";
import { runCode } from "../../runtime/procedures";
import { useConversationStore } from "../../state/conversationStore";
import { registerCellCode } from "../../state/editedCode";
import type { RunResult } from "../../state/types";
import { LumeraIcon, PlayIcon } from "../icons";
import { OutputView } from "../output/OutputView";
import { CodeEditor } from "./CodeEditor";
import { useEditorColorClass } from "./useEditorColorClass";

interface CodeCellProps {
  index: number;
  content: string;
  output?: RunResult;
}

/** An answer as a notebook cell: its code stays editable here and can be run again. */
export function CodeCell({ index, content, output }: CodeCellProps) {
  // Edits live only in the cell; the message keeps the code the model returned.
  const [code, setCode] = useState(content);
  // A press right after an edit must run the edited text, even before React has redrawn.
  const latestCode = useRef(content);
  const edit = (text: string) => {
    latestCode.current = text;
    setCode(text);
  };
  const { pyodide } = usePyodide();
  const updateMessageOutput = useConversationStore((state) => state.updateMessageOutput);
  const mounted = useMounted();
  useEditorColorClass();
  useEffect(() => registerCellCode(index, () => latestCode.current), [index]);

  const run = async () => {
    if (!pyodide) return;
    const result = await runCode(pyodide, latestCode.current, String(index));
    // A cell that is gone was cleared with its conversation; its index may now be another message's.
    if (mounted.current) updateMessageOutput(index, result);
  };

  return (
    <HStack w="100%" spacing="0.75rem" align="flex-start">
      <Flex boxSize="36px" borderRadius="full" borderWidth="1px" overflow="hidden" flexShrink={0} align="center" justify="center">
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
          <Tooltip label="Execute code" placement="right" hasArrow fontSize="0.875rem">
            <IconButton aria-label="Run code" icon={<PlayIcon />} size="sm" variant="ghost" onClick={() => void run()} />
          </Tooltip>
        </Box>
        <Box w="100%" px="1rem" pb="1rem">
          <CodeEditor code={code} onChange={edit} />
        </Box>
        <Box w="100%" borderTopWidth="1px" borderTopStyle="dashed" p="1rem">
          <OutputView output={output} resultKey={String(index)} />
          {output?.type === "error" && (
            <Button
              mt="0.75rem"
              size="sm"
              variant="outline"
              onClick={() =>
                void sendQuestion({ question: fixQuestion(output.data), files: [], runtime: pyodide }, pageCollaborators())
              }
            >
              Ask to fix
            </Button>
          )}
        </Box>
      </VStack>
    </HStack>
  );
}

function useMounted() {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
