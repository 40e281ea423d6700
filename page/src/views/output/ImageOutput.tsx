import { Button, Flex, Image } from "@chakra-ui/react";
import { pngImages } from "../../runtime/runResult";
import type { RunResult } from "../../state/types";
import { useHost } from "../../bridge/hostContext";
import { saveAndNotify } from "../saveAndNotify";

/** The figures the code drew with matplotlib, each with its own save action. */
export function ImageOutput({ result }: { result: RunResult }) {
  const host = useHost();
  return (
    <Flex direction="column" gap="0.75rem" w="100%">
      {pngImages(result).map((png, i) => (
        <Flex key={i} direction="column" align="flex-start" gap="0.25rem">
          <Button
            size="xs"
            variant="ghost"
            onClick={() => void saveAndNotify(host, "chart.png", async () => ({ data: png, encoding: "base64" }))}
          >
            Save as PNG
          </Button>
          <Image src={`data:image/png;base64,${png}`} alt="Generated Output" display="block" maxW="100%" h="auto" />
        </Flex>
      ))}
    </Flex>
  );
}
