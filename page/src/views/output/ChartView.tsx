import { Box, Button, Flex, IconButton, Tooltip, useDisclosure } from "@chakra-ui/react";
import { useContext, useState } from "react";
import { useHost } from "../../bridge/hostContext";
import { EditIcon } from "../icons";
import { saveAndNotify } from "../saveAndNotify";
import { ChartEditDialog } from "./ChartEditDialog";
import { chartImage, type ImageFormat } from "./chartImage";
import { figureWithoutAddresses } from "./figureWithoutAddresses";
import type { PlotlyFigure } from "../../runtime/plotlyFigure";
import { CHART_HEIGHT } from "./chartHeight";
import { chartDescription } from "./chartDescription";
import { usePlotlyChart } from "./usePlotlyChart";
import { NearViewContext } from "../nearView";

interface Chart {
  data: unknown[] | undefined;
  layout: Record<string, unknown>;
  config: Record<string, unknown> | undefined;
  frames: unknown[] | undefined;
}

type Snapshot = Pick<Chart, "data" | "layout" | "frames">;

function chartFrom(answered: PlotlyFigure): Chart {
  const figure = figureWithoutAddresses(answered);
  return {
    data: figure.data,
    layout: { ...figure.layout, height: CHART_HEIGHT },
    config: figure.config,
    frames: figure.frames,
  };
}

// What each answer's chart shows now, zoom and pan included (the renderer writes them into the
// layout it draws), kept while its figure is the answer's output: far out of view a chart is
// not drawn at all, and drawn again it looks as the user left it.
const shownCharts = new WeakMap<PlotlyFigure, Chart>();

function shownChart(figure: PlotlyFigure): Chart {
  let chart = shownCharts.get(figure);
  if (!chart) {
    chart = chartFrom(figure);
    shownCharts.set(figure, chart);
  }
  return chart;
}

export function ChartView({ figure }: { figure: PlotlyFigure }) {
  const host = useHost();
  const [shownFigure, setShownFigure] = useState(figure);
  const [chart, setShown] = useState(() => shownChart(figure));
  const [saved, setSaved] = useState<Snapshot>();
  const dialog = useDisclosure();
  const setChart = (next: Chart) => {
    shownCharts.set(figure, next);
    setShown(next);
  };

  // A new run's figure replaces what is drawn; the saved copies are only read by the dialog.
  if (figure !== shownFigure) {
    setShownFigure(figure);
    setShown(shownChart(figure));
  }

  // In a long conversation, a chart scrolled back into view is drawn once scrolling stops.
  const chartRef = usePlotlyChart(chart.data, chart.layout, useContext(NearViewContext)?.drawWhenSettled);

  const openEditor = () => {
    // The renderer writes zoom and pan into the layout it draws, so these copies hold them too.
    setSaved(structuredClone({ data: chart.data, layout: chart.layout, frames: chart.frames }));
    dialog.onOpen();
  };

  const restore = () => {
    if (saved) setChart({ ...chart, ...saved });
    dialog.onClose();
  };

  const save = () => {
    console.log("Saving!", chart.data, chart.layout, chart.config, chart.frames);
    dialog.onClose();
  };

  const saveImage = (format: ImageFormat) =>
    void saveAndNotify(host, `chart.${format}`, async () => {
      if (!chartRef.current) throw new Error("the chart is not drawn");
      return chartImage(chartRef.current, format);
    });

  return (
    <Flex direction="column" w="100%">
      <Flex w="100%" justify="flex-start" align="center" gap="0.25rem">
        <Tooltip label="Edit chart" placement="right" hasArrow fontSize="0.875rem">
          <IconButton aria-label="Edit chart" icon={<EditIcon />} size="sm" variant="ghost" onClick={openEditor} />
        </Tooltip>
        <Button size="xs" variant="ghost" onClick={() => saveImage("png")}>
          Save as PNG
        </Button>
        <Button size="xs" variant="ghost" onClick={() => saveImage("svg")}>
          Save as SVG
        </Button>
      </Flex>
      <Box
        ref={chartRef}
        role="img"
        aria-label={chartDescription(chart.layout)}
        w="100%"
        minH={`${CHART_HEIGHT}px`}
        borderRadius="0.375rem"
        overflow="hidden"
      />
      <ChartEditDialog isOpen={dialog.isOpen} onDismiss={restore} onSave={save} />
    </Flex>
  );
}
