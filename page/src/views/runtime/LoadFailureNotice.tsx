import { Button, Text } from "@chakra-ui/react";
import { useEffect } from "react";
import { useRuntimeControls } from "../../runtime/PyodideProvider";
import { loadFailureReason } from "../../runtime/loadFailureReason";
import { notificationDefaults, notify } from "../notify";

const NOTICE_ID = "runtime-load-failed";

/** After the last loading attempt has failed: one warning with the reason and "Retry". */
export function LoadFailureNotice() {
  const { loadError, restart } = useRuntimeControls();

  useEffect(() => {
    if (loadError === undefined) {
      notify.close(NOTICE_ID);
      return;
    }
    const options = {
      status: "warning",
      duration: null,
      // It stays until dismissed, so it sits under the header rather than over the composer.
      position: "top",
      containerStyle: { ...notificationDefaults.containerStyle, marginTop: "3.5rem" },
      title: "The Python environment could not be loaded.",
      description: (
        <>
          <Text>{loadFailureReason(loadError)}</Text>
          <Button size="sm" mt="0.5rem" variant="outline" colorScheme="whiteAlpha" color="inherit" onClick={restart}>
            Retry
          </Button>
        </>
      ),
    } as const;
    if (notify.isActive(NOTICE_ID)) notify.update(NOTICE_ID, options);
    else notify({ id: NOTICE_ID, ...options });
  }, [loadError, restart]);

  return null;
}
