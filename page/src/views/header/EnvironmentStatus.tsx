import { Button, Spinner, Tooltip, useColorModeValue } from "@chakra-ui/react";
import { usePyodide } from "../../runtime/PyodideProvider";
import { CircleIcon } from "../icons";

const loadingHint =
  "Preparing local analysis environment. Please wait or reopen the app if initialization takes too long.";
const readyHint = "Local analysis environment is ready.";

// Informational only: pressing it does nothing in either state.
export function EnvironmentStatus() {
  const { isLoading } = usePyodide();
  const loadingColor = useColorModeValue("#E53E3E", "#FC8181");

  return (
    // A disabled button receives no pointer events, so the tooltip listens on a wrapper.
    <Tooltip label={isLoading ? loadingHint : readyHint} fontSize="xs" shouldWrapChildren>
      {isLoading ? (
        <Button size="sm" variant="ghost" isDisabled color={loadingColor} leftIcon={<Spinner size="xs" />}>
          Preparing environment...
        </Button>
      ) : (
        <Button
          size="sm"
          variant="ghost"
          _hover={{ bg: "transparent" }}
          _active={{ bg: "transparent" }}
          leftIcon={<CircleIcon boxSize="12px" color="#38A169" />}
        >
          Ready
        </Button>
      )}
    </Tooltip>
  );
}
