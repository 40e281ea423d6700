import { CancelSaveFooter } from "../dialog/CancelSaveFooter";
import {
  Button,
  Checkbox,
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
import { toProvider, useSettingsStore } from "../../state/settingsStore";
import { errorText } from "../../utils/errorText";
import { notify } from "../notify";
import { useHost } from "../../bridge/hostContext";
import { openExternal } from "../../bridge/openExternal";
import { PrivacySettings, type PrivacyChoices } from "./PrivacySettings";
import { useShelf } from "../../saved/ShelfContext";
import { ConfirmDialog } from "../dialog/ConfirmDialog";
import { providerTexts, storedFieldText, storedModel, type Provider } from "./providers";
import { useModelNames } from "./useModelNames";

const MODEL_LIST_ID = "server-models";

export interface SettingsDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

/**
 * The dialog's fields start from the stored settings when it mounts; the parent mounts it
 * afresh at every opening, so nothing typed survives a closing without Save.
 */
export function SettingsDialog({ isOpen, onClose }: SettingsDialogProps) {
  const host = useHost();
  const [provider, setProvider] = useState<Provider>(() => useSettingsStore.getState().modelProvider);
  const [fieldText, setFieldText] = useState(() => storedFieldText(provider, useSettingsStore.getState()));
  const [keyShown, setKeyShown] = useState(provider !== "openai");
  const [serverKey, setServerKey] = useState(() => useSettingsStore.getState().serverKey ?? "");
  const [serverKeyShown, setServerKeyShown] = useState(false);
  const [model, setModel] = useState(() => storedModel(provider, useSettingsStore.getState()));
  const [fixAutomatically, setFixAutomatically] = useState(() => useSettingsStore.getState().fixAutomatically);
  const offered = useModelNames(provider, fieldText, serverKey, isOpen);
  const [privacy, setPrivacy] = useState<PrivacyChoices>(() => {
    const { reviewBeforeSending, allowCodeNetwork, keepConversations } = useSettingsStore.getState();
    return { reviewBeforeSending, allowCodeNetwork, keepConversations };
  });
  const shelf = useShelf();
  const [confirmingDeleteAll, setConfirmingDeleteAll] = useState(false);
  const texts = providerTexts[provider];

  const choose = (value: string) => {
    const next = toProvider(value);
    setProvider(next);
    setKeyShown(next !== "openai");
    setFieldText(storedFieldText(next, useSettingsStore.getState()));
    setModel(storedModel(next, useSettingsStore.getState()));
  };

  const save = async () => {
    const store = useSettingsStore.getState();
    let keySaved: Promise<void> = Promise.resolve();
    if (provider === "openai") {
      keySaved = store.setOpenAIKey(fieldText);
      store.setOpenAIModel(model);
    } else if (provider === "compatible") {
      store.setServerAddress(fieldText);
      if (serverKey !== (store.serverKey ?? "")) keySaved = store.setServerKey(serverKey);
      store.setServerModel(model);
    } else {
      store.setOllamaPort(fieldText);
      store.setOllamaModel(model);
    }
    store.setModelProvider(provider);
    store.setFixAutomatically(fixAutomatically);
    if (privacy.reviewBeforeSending !== store.reviewBeforeSending)
      store.setReviewBeforeSending(privacy.reviewBeforeSending);
    if (privacy.allowCodeNetwork !== store.allowCodeNetwork) store.setAllowCodeNetwork(privacy.allowCodeNetwork);
    if (privacy.keepConversations !== store.keepConversations) store.setKeepConversations(privacy.keepConversations);
    try {
      await keySaved;
    } catch (error) {
      // The key would be gone after a restart: the dialog stays open so the user knows.
      notify({
        status: "error",
        duration: 5000,
        isClosable: true,
        title: provider === "openai" ? "The OpenAI key was not saved" : "The server's API key was not saved",
        description: errorText(error),
      });
      return;
    }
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
                <Radio value="compatible">OpenAI-compatible server</Radio>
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
          {provider === "compatible" && (
            <FormControl id="server-key" mt={4}>
              <FormLabel fontWeight="bold" fontSize="lg">
                API key
              </FormLabel>
              <InputGroup>
                <Input
                  pr="4.5rem"
                  type={serverKeyShown ? "text" : "password"}
                  placeholder="Optional"
                  value={serverKey}
                  onChange={(event) => setServerKey(event.target.value)}
                />
                <InputRightElement width="4.5rem">
                  <Button h="1.75rem" size="sm" onClick={() => setServerKeyShown((shown) => !shown)}>
                    {serverKeyShown ? "Hide" : "Show"}
                  </Button>
                </InputRightElement>
              </InputGroup>
            </FormControl>
          )}
          <FormControl id="model" mt={4}>
            <FormLabel fontWeight="bold" fontSize="lg">
              Model
            </FormLabel>
            <Input
              value={model}
              onChange={(event) => setModel(event.target.value)}
              list={provider === "openai" ? undefined : MODEL_LIST_ID}
              autoComplete="off"
              spellCheck={false}
            />
            {provider !== "openai" && (
              <datalist id={MODEL_LIST_ID}>
                {offered.map((name) => (
                  <option key={name} value={name} />
                ))}
              </datalist>
            )}
          </FormControl>
          <Checkbox
            id="fix-automatically"
            mt={4}
            isChecked={fixAutomatically}
            onChange={(event) => setFixAutomatically(event.target.checked)}
          >
            Fix failed code automatically
          </Checkbox>
          <Text mt={4} fontSize="sm" color="text-muted">
            {texts.helpText}{" "}
            {texts.helpUrl && (
              <Link
                href={texts.helpUrl}
                cursor="pointer"
                onClick={(event) => {
                  // The web view must not navigate away from the page; the system browser opens it.
                  event.preventDefault();
                  if (texts.helpUrl) void openExternal(host, texts.helpUrl);
                }}
              >
                {texts.helpUrl}
              </Link>
            )}
          </Text>
          <PrivacySettings choices={privacy} onChange={setPrivacy} onDeleteAll={() => setConfirmingDeleteAll(true)} />
          {confirmingDeleteAll && (
            <ConfirmDialog
              heading="Delete all saved conversations"
              text="Every saved conversation is deleted from this computer. It cannot be undone."
              action="Delete all"
              onConfirm={() => {
                setConfirmingDeleteAll(false);
                // Deleting everything with keeping off: nothing is saved again unless it is turned back on.
                useSettingsStore.getState().setKeepConversations(false);
                void shelf.removeAll();
              }}
              onCancel={() => setConfirmingDeleteAll(false)}
            />
          )}
        </ModalBody>
        <CancelSaveFooter onCancel={onClose} onSave={() => void save()} />
      </ModalContent>
    </Modal>
  );
}
