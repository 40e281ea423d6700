import { HStack, IconButton, Text, Tooltip } from "@chakra-ui/react";
import { useEffect, useState } from "react";
import type { CellRun } from "../../state/conversationStore";
import { PlayIcon, StopIcon } from "../icons";

// A run this long may never end; from here on the cell says how long it has been going.
export const LONG_RUN_MS = 60_000;

interface RunControlProps {
  run: CellRun | undefined;
  onRun: () => void;
  onStop: () => void;
}

/** The cell's run button, which becomes "Stop" while the cell's code runs. */
export function RunControl({ run, onRun, onStop }: RunControlProps) {
  if (!run) {
    return (
      <Tooltip label="Execute code" placement="right" hasArrow fontSize="0.875rem">
        <IconButton aria-label="Run code" icon={<PlayIcon />} size="sm" variant="ghost" onClick={onRun} />
      </Tooltip>
    );
  }
  return (
    <HStack spacing="0.5rem">
      <Tooltip label="Stop the run" placement="right" hasArrow fontSize="0.875rem">
        <IconButton
          aria-label="Stop"
          icon={<StopIcon />}
          size="sm"
          variant="ghost"
          colorScheme="red"
          onClick={onStop}
        />
      </Tooltip>
      <RunningTime startedAt={run.startedAt} />
    </HStack>
  );
}

/** "Running for m:ss" once a run has gone on for LONG_RUN_MS, updated every second. */
function RunningTime({ startedAt }: { startedAt: number }) {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  const elapsed = now - startedAt;
  if (elapsed < LONG_RUN_MS) return null;
  const seconds = Math.floor(elapsed / 1000);
  const clock = `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
  return (
    <Text fontSize="sm" color="text-muted" role="timer" aria-live="off">
      Running for {clock}
    </Text>
  );
}
