import { Button, HStack, Text } from "@chakra-ui/react";
import { useCallback, useEffect, useState } from "react";
import { useHost } from "../../bridge/hostContext";
import { errorText } from "../../utils/errorText";
import { notify } from "../notify";

export function runtimeFilesText(bytes: number): string {
  const size = bytes === 0 ? "0 MB" : bytes < 500_000 ? "less than 1 MB" : `${Math.round(bytes / 1_000_000)} MB`;
  return `Python runtime files: ${size} on this computer`;
}

/** The runtime's downloaded files kept for later starts, and their removal. */
export function RuntimeFilesLine() {
  const host = useHost();
  const [bytes, setBytes] = useState<number | undefined>(undefined);
  const [removing, setRemoving] = useState(false);

  const measure = useCallback(
    () =>
      host.runtimeFilesSize().then(setBytes, (error: unknown) => {
        console.error("Could not measure the Python runtime files:", error);
      }),
    [host],
  );
  useEffect(() => void measure(), [measure]);

  const remove = async () => {
    setRemoving(true);
    try {
      await host.removeRuntimeFiles();
    } catch (error) {
      notify({
        status: "error",
        title: "The Python runtime files could not be removed.",
        description: errorText(error),
      });
    } finally {
      await measure();
      setRemoving(false);
    }
  };

  if (bytes === undefined) return null;
  return (
    <HStack justifyContent="space-between">
      <Text fontSize="sm">{runtimeFilesText(bytes)}</Text>
      <Button size="sm" variant="outline" onClick={() => void remove()} isDisabled={bytes === 0} isLoading={removing}>
        Remove
      </Button>
    </HStack>
  );
}
