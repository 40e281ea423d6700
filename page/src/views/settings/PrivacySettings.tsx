import { Box, Button, FormControl, FormLabel, Stack, Switch, Text } from "@chakra-ui/react";
import { RuntimeFilesLine } from "./RuntimeFilesLine";

export interface PrivacyChoices {
  reviewBeforeSending: boolean;
  allowCodeNetwork: boolean;
  keepConversations: boolean;
}

interface PrivacySettingsProps {
  choices: PrivacyChoices;
  onChange: (choices: PrivacyChoices) => void;
  /** Offered while keeping is off. */
  onDeleteAll: () => void;
}

function Toggle({
  id,
  label,
  isChecked,
  onChange,
}: {
  id: string;
  label: string;
  isChecked: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <FormControl display="flex" alignItems="center" justifyContent="space-between" id={id}>
      <FormLabel mb={0}>{label}</FormLabel>
      <Switch isChecked={isChecked} onChange={(event) => onChange(event.target.checked)} />
    </FormControl>
  );
}

/** The promises in one line each, and the switches that bear on them. */
export function PrivacySettings({ choices, onChange, onDeleteAll }: PrivacySettingsProps) {
  return (
    <Stack as="section" aria-label="Privacy" spacing="0.5rem" mt={6}>
      <Text fontWeight="bold" fontSize="lg">
        Privacy
      </Text>
      <Text fontSize="sm">Your data stays on this computer: models get only your question and column summaries.</Text>
      <Text fontSize="sm">
        {choices.allowCodeNetwork
          ? "Code from answers may use the network, as you allowed below."
          : "Code from answers runs without network access."}
      </Text>
      <Text fontSize="sm">Conversations are kept on this computer only.</Text>
      <Toggle
        id="review-before-sending"
        label="Show what is sent before sending"
        isChecked={choices.reviewBeforeSending}
        onChange={(reviewBeforeSending) => onChange({ ...choices, reviewBeforeSending })}
      />
      <Toggle
        id="allow-code-network"
        label="Allow code to use the network"
        isChecked={choices.allowCodeNetwork}
        onChange={(allowCodeNetwork) => onChange({ ...choices, allowCodeNetwork })}
      />
      <Toggle
        id="keep-conversations"
        label="Keep conversations"
        isChecked={choices.keepConversations}
        onChange={(keepConversations) => onChange({ ...choices, keepConversations })}
      />
      {!choices.keepConversations && (
        <Box>
          <Button size="sm" variant="outline" colorScheme="red" onClick={onDeleteAll}>
            Delete all saved conversations
          </Button>
        </Box>
      )}
      <RuntimeFilesLine />
    </Stack>
  );
}
