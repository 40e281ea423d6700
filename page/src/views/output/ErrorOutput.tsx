import { Accordion, AccordionButton, AccordionIcon, AccordionItem, AccordionPanel, Box } from "@chakra-ui/react";
import { errorParts } from "../../runtime/pythonError";

const preformatted = { as: "pre", whiteSpace: "pre-wrap", fontFamily: "mono", fontSize: "0.8125rem" } as const;

/**
 * A failure of the code or of its run: the exception's own lines first, the traceback (lines
 * and indentation kept) folded away under them.
 */
export function ErrorOutput({ text }: { text: string }) {
  const { headline, lines } = errorParts(text);
  // A text without frames ("Pyodide is not loaded...") is all headline.
  const hasTrace = headline !== lines.join("\n");
  return (
    <Box
      data-testid="run-error"
      p="0.75rem"
      borderRadius="0.375rem"
      bg="red.50"
      color="red.800"
      _dark={{ bg: "rgba(254, 178, 178, 0.12)", color: "red.200" }}
      overflowX="auto"
    >
      <Box {...preformatted} data-testid="run-error-headline">
        {hasTrace ? headline : text}
      </Box>
      {hasTrace && (
        <Accordion allowToggle mt="0.5rem">
          <AccordionItem border="none">
            <AccordionButton px={0} py="0.25rem" fontSize="0.8125rem" w="auto">
              Traceback
              <AccordionIcon />
            </AccordionButton>
            <AccordionPanel px={0} pb={0}>
              <Box {...preformatted} data-testid="run-error-traceback">
                {text}
              </Box>
            </AccordionPanel>
          </AccordionItem>
        </Accordion>
      )}
    </Box>
  );
}
