import { Box, Flex, Text } from "@chakra-ui/react";
import { useEffect, useMemo } from "react";
import type { RunResult } from "../../state/types";
import { ChartView } from "./ChartView";
import { DownloadCsvButton } from "./DownloadCsvButton";
import { ErrorOutput } from "./ErrorOutput";
import { ImageOutput } from "./ImageOutput";
import type { PlotlyFigure } from "../../runtime/plotlyFigure";
import { sanitizeTable } from "./sanitizeTable";

/** Besides run results, a plain text can be shown. */
export type Output = RunResult | { type: string; data?: unknown } | string | null | undefined;

interface OutputViewProps {
  output: Output;
  /** Where the runtime keeps the data frame behind a table result; without it, no download. */
  resultKey?: string;
}

export function OutputView({ output, resultKey }: OutputViewProps) {
  if (output === undefined || output === null) return null;
  if (typeof output === "string") return <TextOutput text={output} />;
  const printed = "printed" in output && typeof output.printed === "string" ? output.printed : "";
  if (printed === "") return <ShownValue output={output} resultKey={resultKey} />;
  // What the code printed stays above the value it ends on, as a notebook shows both.
  return (
    <Flex direction="column" gap="0.5rem" w="100%">
      <Text data-testid="run-printed" whiteSpace="pre-wrap">
        {printed}
      </Text>
      <ShownValue output={output} resultKey={resultKey} />
    </Flex>
  );
}

function ShownValue({ output, resultKey }: { output: Exclude<Output, string | null | undefined> } & OutputViewProps) {
  switch (output.type) {
    case "plotly":
      return <PlotlyOutput json={String(output.data)} />;
    case "image":
      return <ImageOutput result={output as RunResult} />;
    case "string":
      return <LoggedText text={String(output.data)} resultKey={resultKey} size={tableSize(output)} />;
    case "error":
      return <ErrorOutput text={String(output.data)} />;
    default:
      return <Text>{JSON.stringify(output)}</Text>;
  }
}

const count = (n: number, one: string, many: string) => `${n.toLocaleString("en-US")} ${n === 1 ? one : many}`;

/** The frame's real size, as "250,000 rows × 12 columns"; undefined for results without one. */
function tableSize(output: Exclude<Output, string | null | undefined>): string | undefined {
  const { rows, columns } = output as RunResult;
  if (typeof rows !== "number" || typeof columns !== "number") return undefined;
  return `${count(rows, "row", "rows")} × ${count(columns, "column", "columns")}`;
}

interface TextProps {
  text: string;
  resultKey?: string;
  size?: string;
}

function TextOutput({ text, resultKey, size }: TextProps) {
  if (!text.startsWith("<table")) return <Text whiteSpace="pre-wrap">{text}</Text>;
  return <TableOutput html={text} resultKey={resultKey} size={size} />;
}

function LoggedText({ text, resultKey, size }: TextProps) {
  useEffect(() => console.log(text), [text]);
  return <TextOutput text={text} resultKey={resultKey} size={size} />;
}

function TableOutput({ html, resultKey, size }: { html: string; resultKey?: string; size?: string }) {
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
  return (
    <Flex direction="column" gap="0.5rem">
      {resultKey !== undefined && (
        <Box>
          <DownloadCsvButton resultKey={resultKey} />
        </Box>
      )}
      {table}
      {size !== undefined && (
        <Text data-testid="table-size" fontSize="0.8125rem" color="text-muted">
          {size}
        </Text>
      )}
    </Flex>
  );
}

function PlotlyOutput({ json }: { json: string }) {
  // An unparsable figure cannot come from the runtime; if it did, the page's crash screen shows it.
  const figure = useMemo(() => JSON.parse(json) as PlotlyFigure, [json]);
  useEffect(() => console.log("The parsed config:", figure), [figure]);
  return <ChartView figure={figure} />;
}
