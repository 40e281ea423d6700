import { CancelSaveFooter } from "../dialog/CancelSaveFooter";
import {
  Button,
  FormControl,
  FormLabel,
  Input,
  InputGroup,
  InputRightElement,
  Link,
  Modal,
  ModalBody,
  ModalCloseButton,
  ModalContent,
  ModalHeader,
  ModalOverlay,
  Radio,
  RadioGroup,
  Stack,
  Text,
} from "@chakra-ui/react";
import { useState } from "react";
import { useSettingsStore } from "../../state/settingsStore";
import { openExternal } from "../header/openExternal";
import { PrivacySettings, type PrivacyChoices } from "./PrivacySettings";
import { providerTexts, storedFieldText, toProvider, type Provider } from "./providers";

export interface SettingsDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

/**
 * The dialog's fields start from the stored settings when it mounts; the parent mounts it
 * afresh at every opening, so nothing typed survives a closing without Save.
 */
export function SettingsDialog({ isOpen, onClose }: SettingsDialogProps) {
  const [provider, setProvider] = useState<Provider>(() =>
    toProvider(useSettingsStore.getState().modelProvider),
  );
  const [fieldText, setFieldText] = useState(() => storedFieldText(provider, useSettingsStore.getState()));
  const [keyShown, setKeyShown] = useState(provider === "ollama");
  const [privacy, setPrivacy] = useState<PrivacyChoices>(() => {
    const { reviewBeforeSending, allowCodeNetwork } = useSettingsStore.getState();
    return { reviewBeforeSending, allowCodeNetwork };
  });
  const texts = providerTexts[provider];

  const choose = (value: string) => {
    const next = toProvider(value);
    setProvider(next);
    setKeyShown(next === "ollama");
    setFieldText(storedFieldText(next, useSettingsStore.getState()));
  };

  const save = () => {
    const { setOpenAIKey, setOllamaPort, setModelProvider } = useSettingsStore.getState();
    if (provider === "openai") setOpenAIKey(fieldText);
    else setOllamaPort(fieldText);
    setModelProvider(provider);
    const stored = useSettingsStore.getState();
    if (privacy.reviewBeforeSending !== stored.reviewBeforeSending) stored.setReviewBeforeSending(privacy.reviewBeforeSending);
    if (privacy.allowCodeNetwork !== stored.allowCodeNetwork) stored.setAllowCodeNetwork(privacy.allowCodeNetwork);
    onClose();
  };

  return (
    <Modal isOpen={isOpen} onClose={onClose}>
      <ModalOverlay />
      <ModalContent maxW={{ base: "24rem", sm: "28rem", md: "32rem" }}>
        <ModalHeader>Settings</ModalHeader>
        <ModalCloseButton />
        <ModalBody>
          <FormControl as="fieldset" id="model-provider" mb={6}>
            <FormLabel as="legend" fontWeight="bold" fontSize="lg">
              Model Provider
            </FormLabel>
            <RadioGroup value={provider} onChange={choose}>
              <Stack direction="row" spacing={4}>
                <Radio value="openai">OpenAI</Radio>
                <Radio value="ollama">Ollama</Radio>
              </Stack>
            </RadioGroup>
          </FormControl>
          <FormControl id="api-key">
            <FormLabel fontWeight="bold" fontSize="lg">
              {texts.fieldLabel}
            </FormLabel>
            <InputGroup>
              <Input
                pr="4.5rem"
                type={keyShown ? "text" : "password"}
                placeholder={texts.placeholder}
                value={fieldText}
                onChange={(event) => setFieldText(event.target.value)}
              />
              {provider === "openai" && (
                <InputRightElement width="4.5rem">
                  <Button h="1.75rem" size="sm" onClick={() => setKeyShown((shown) => !shown)}>
                    {keyShown ? "Hide" : "Show"}
                  </Button>
                </InputRightElement>
              )}
            </InputGroup>
          </FormControl>
          <Text mt={4} fontSize="sm" color="#718096">
            {texts.helpText}{" "}
            <Link
              href={texts.helpUrl}
              color="#3182ce"
              cursor="pointer"
              onClick={(event) => {
                // The web view must not navigate away from the page; the system browser opens it.
                event.preventDefault();
                void openExternal(texts.helpUrl);
              }}
            >
              {texts.helpUrl}
            </Link>
          </Text>
          <PrivacySettings choices={privacy} onChange={setPrivacy} />
        </ModalBody>
        <CancelSaveFooter onCancel={onClose} onSave={save} />
      </ModalContent>
    </Modal>
  );
}
