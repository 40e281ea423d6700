import { Box, Flex, Image, Text } from "@chakra-ui/react";
import { useEffect, useMemo } from "react";
import type { RunResult } from "../../state/types";
import { ChartView } from "./ChartView";
import { DownloadCsvButton } from "./DownloadCsvButton";
import type { PlotlyFigure } from "../../runtime/plotlyFigure";
import { sanitizeTable } from "./sanitizeTable";

/** Besides run results, a plain text or an image record can be shown. */
export type Output = RunResult | { type: string; data?: unknown } | string | null | undefined;

interface OutputViewProps {
  output: Output;
  /** Where the runtime keeps the data frame behind a table result; without it, no download. */
  resultKey?: string;
}

export function OutputView({ output, resultKey }: OutputViewProps) {
  if (output === undefined || output === null) return null;
  if (typeof output === "string") return <TextOutput text={output} />;
  switch (output.type) {
    case "plotly":
      return <PlotlyOutput json={String(output.data)} />;
    case "image":
      return <Image src={String(output.data)} alt="Generated Output" display="block" maxW="100%" h="auto" />;
    case "string":
      return <LoggedText text={String(output.data)} resultKey={resultKey} />;
    case "error":
      return <ErrorOutput text={String(output.data)} />;
    default:
      return <Text>{JSON.stringify(output)}</Text>;
  }
}

function TextOutput({ text, resultKey }: { text: string; resultKey?: string }) {
  if (!text.startsWith("<table")) return <Text>{text}</Text>;
  return <TableOutput html={text} resultKey={resultKey} />;
}

/** A failure of the code or of its run: the traceback keeps its lines and indentation. */
function ErrorOutput({ text }: { text: string }) {
  return (
    <Box
      data-testid="run-error"
      as="pre"
      whiteSpace="pre-wrap"
      fontFamily="mono"
      fontSize="0.8125rem"
      p="0.75rem"
      borderRadius="0.375rem"
      bg="red.50"
      color="red.800"
      _dark={{ bg: "rgba(254, 178, 178, 0.12)", color: "red.200" }}
      overflowX="auto"
    >
      {text}
    </Box>
  );
}

function LoggedText({ text, resultKey }: { text: string; resultKey?: string }) {
  useEffect(() => console.log(text), [text]);
  return <TextOutput text={text} resultKey={resultKey} />;
}

function TableOutput({ html, resultKey }: { html: string; resultKey?: string }) {
  const clean = useMemo(() => sanitizeTable(html), [html]);
  const table = (
    <Box
      sx={{
        table: { borderCollapse: "collapse", fontFamily: "inherit", color: "inherit" },
        "th, td": { px: "0.5rem", py: "0.25rem", borderColor: "chakra-border-color" },
      }}
      overflowX="auto"
      dangerouslySetInnerHTML={{ __html: clean }}
    />
  );
  if (resultKey === undefined) return table;
  return (
    <Flex direction="column" gap="0.5rem">
      <Box>
        <DownloadCsvButton resultKey={resultKey} />
      </Box>
      {table}
    </Flex>
  );
}

function PlotlyOutput({ json }: { json: string }) {
  // An unparsable figure cannot come from the runtime; if it did, the page's crash screen shows it.
  const figure = useMemo(() => JSON.parse(json) as PlotlyFigure, [json]);
  useEffect(() => console.log("The parsed config:", figure), [figure]);
  return <ChartView figure={figure} />;
}
