import { Box, Button, Tooltip } from "@chakra-ui/react";
import { useSettingsStore } from "../../state/settingsStore";
import { OllamaIcon, OpenAIIcon, WarningIcon } from "../icons";
import { isMissingCredential, providerLabel, providerTexts } from "./providers";

export interface ProviderButtonProps {
  onOpen: () => void;
}

export function ProviderButton({ onOpen }: ProviderButtonProps) {
  const modelProvider = useSettingsStore((state) => state.modelProvider);
  const openAIKey = useSettingsStore((state) => state.openAIKey);
  const ollamaPort = useSettingsStore((state) => state.ollamaPort);
  const openAIModel = useSettingsStore((state) => state.openAIModel);
  const ollamaModel = useSettingsStore((state) => state.ollamaModel);
  const serverAddress = useSettingsStore((state) => state.serverAddress);
  const serverModel = useSettingsStore((state) => state.serverModel);
  const provider = modelProvider;
  const texts = providerTexts[provider];
  const missing = isMissingCredential({ modelProvider, openAIKey, ollamaPort, serverAddress });
  const label = providerLabel(provider, { openAIModel, ollamaModel, serverModel });

  return (
    <Button
      size="sm"
      variant="ghost"
      // The spoken name begins with what the button does and contains what it shows.
      aria-label={`Settings: ${label}`}
      leftIcon={provider === "openai" ? <OpenAIIcon /> : provider === "ollama" ? <OllamaIcon /> : undefined}
      rightIcon={
        missing ? (
          // The button hides its end icon from assistive technology by passing props to the
          // element it is given; the wrapper keeps those props off the tooltip itself.
          <Box as="span" display="inline-flex">
            <Tooltip label={texts.missingHint} placement="top" fontSize="xs">
              <WarningIcon boxSize="14px" color="#ED8936" data-testid="provider-warning" />
            </Tooltip>
          </Box>
        ) : undefined
      }
      onClick={onOpen}
    >
      {/* A long model name is cut rather than pushing the header's other buttons away. */}
      <Box as="span" maxW="16rem" overflow="hidden" textOverflow="ellipsis" whiteSpace="nowrap">
        {label}
      </Box>
    </Button>
  );
}
