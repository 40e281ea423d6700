import { Button } from "@chakra-ui/react";
import { productSiteUrl } from "../../settings";
import { LumeraIcon } from "../icons";
import { useHost } from "../../bridge/hostContext";
import { openExternal } from "../../bridge/openExternal";

export function ProductButton() {
  const host = useHost();
  return (
    <Button
      variant="ghost"
      h="auto"
      borderRadius="0.75rem"
      py={2}
      px={3}
      fontSize="lg"
      fontWeight="semibold"
      whiteSpace="nowrap"
      iconSpacing={2}
      _hover={{ bg: "transparent" }}
      leftIcon={<LumeraIcon />}
      onClick={() => openExternal(host, productSiteUrl)}
    >
      Lumera
    </Button>
  );
}
