import { act, cleanup, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ollamaProjectUrl, openAIPlatformUrl } from "../../settings";
import { DEFAULT_OLLAMA_ADDRESS, useSettingsStore } from "../../state/settingsStore";
import { forgetHost, recordHost, testHost, type HostCall } from "../../testing/recordHost";
import { notify } from "../notify";
import { renderInKit } from "../../testing/renderInKit";
import { ModelSettings } from "./ModelSettings";

const STORED_KEY = "sk-stored";
const STORED_ADDRESS = "http://10.0.0.5:11434";

let host: HostCall[];

// Dialogs with animations are slow to drive in jsdom on a busy machine.
vi.setConfig({ testTimeout: 60_000 });

type User = ReturnType<typeof userEvent.setup>;
const setupUser = () => userEvent.setup({ delay: null });

vi.mock("../notify", () => ({ notify: vi.fn() }));

function storeSettings(modelProvider: "openai" | "ollama", openAIKey: string | undefined, ollamaPort = STORED_ADDRESS) {
  act(() =>
    useSettingsStore.setState({
      modelProvider,
      openAIKey,
      ollamaPort,
      openAIModel: "gpt-4o",
      ollamaModel: "llama3",
      fixAutomatically: false,
    }),
  );
}

function stored() {
  const { modelProvider, openAIKey, ollamaPort } = useSettingsStore.getState();
  return { modelProvider, openAIKey, ollamaPort };
}

async function openDialog(user: User) {
  await user.click(screen.getByRole("button", { name: /^Settings: / }));
  return screen.findByRole("dialog");
}

function field(dialog: HTMLElement) {
  return within(dialog).getByPlaceholderText(/Enter your OpenAI API Key|11434/) as HTMLInputElement;
}

beforeEach(() => {
  host = recordHost();
  useSettingsStore.connectCredentials({ load: testHost.loadOpenAIKey, save: testHost.saveOpenAIKey });
  localStorage.clear();
  storeSettings("openai", STORED_KEY);
});

afterEach(() => {
  cleanup();
  forgetHost();
});

describe("provider button", () => {
  it.each([
    ["openai", STORED_KEY, STORED_ADDRESS, "OpenAI", null],
    ["openai", undefined, STORED_ADDRESS, "OpenAI", "Please add your OpenAI API key or switch models."],
    ["openai", "", STORED_ADDRESS, "OpenAI", "Please add your OpenAI API key or switch models."],
    ["ollama", undefined, STORED_ADDRESS, "Ollama", null],
    ["ollama", STORED_KEY, "", "Ollama", "Please target your Ollama port or switch models."],
  ])("provider %s, key %s, address %s reads %s with warning %s", async (provider, key, address, text, hint) => {
    storeSettings(provider as "openai" | "ollama", key, address);
    const user = setupUser();
    renderInKit(<ModelSettings />);
    const button = screen.getByRole("button", { name: /^Settings: / });
    expect(button).toHaveTextContent(text);
    // The spoken name carries the visible text.
    expect(button).toHaveAccessibleName(`Settings: ${button.textContent}`);
    const warning = screen.queryByTestId("provider-warning");
    if (hint === null) {
      expect(warning).toBeNull();
    } else {
      expect(warning).toHaveStyle({ color: "#ED8936", width: "14px" });
      await user.hover(warning!);
      expect(await screen.findByRole("tooltip")).toHaveTextContent(hint);
    }
  });
});

describe("settings dialog", () => {
  it("opens on the stored OpenAI key, masked, and Show/Hide flips the mask", async () => {
    const user = setupUser();
    renderInKit(<ModelSettings />);
    const dialog = await openDialog(user);
    expect(within(dialog).getByText("OpenAI API Key")).toBeInTheDocument();
    expect(within(dialog).getByRole("radio", { name: "OpenAI" })).toBeChecked();
    expect(field(dialog)).toHaveValue(STORED_KEY);
    expect(field(dialog)).toHaveAttribute("type", "password");
    await user.click(within(dialog).getByRole("button", { name: "Show" }));
    expect(field(dialog)).toHaveAttribute("type", "text");
    await user.click(within(dialog).getByRole("button", { name: "Hide" }));
    expect(field(dialog)).toHaveAttribute("type", "password");
  });

  it("with Ollama stored shows the address in plain text and no Show button", async () => {
    storeSettings("ollama", STORED_KEY);
    const user = setupUser();
    renderInKit(<ModelSettings />);
    const dialog = await openDialog(user);
    expect(within(dialog).getByText("Ollama Port")).toBeInTheDocument();
    expect(field(dialog)).toHaveValue(STORED_ADDRESS);
    expect(field(dialog)).toHaveAttribute("type", "text");
    expect(field(dialog)).toHaveAttribute("placeholder", DEFAULT_OLLAMA_ADDRESS);
    expect(within(dialog).queryByRole("button", { name: /Show|Hide/ })).toBeNull();
  });

  it("switching the radio drops typed text and shows the stored value again, masked", async () => {
    const user = setupUser();
    renderInKit(<ModelSettings />);
    const dialog = await openDialog(user);
    await user.click(within(dialog).getByRole("button", { name: "Show" }));
    await user.type(field(dialog), "-typed");

    await user.click(within(dialog).getByRole("radio", { name: "Ollama" }));
    expect(field(dialog)).toHaveValue(STORED_ADDRESS);
    await user.clear(field(dialog));
    await user.type(field(dialog), "http://typed");

    await user.click(within(dialog).getByRole("radio", { name: "OpenAI" }));
    expect(field(dialog)).toHaveValue(STORED_KEY);
    expect(field(dialog)).toHaveAttribute("type", "password");
    await user.click(within(dialog).getByRole("radio", { name: "Ollama" }));
    expect(field(dialog)).toHaveValue(STORED_ADDRESS);
  });

  it.each([
    ["Cancel", (user: User, dialog: HTMLElement) => user.click(within(dialog).getByRole("button", { name: "Cancel" }))],
    [
      "the close button",
      (user: User, dialog: HTMLElement) => user.click(within(dialog).getByRole("button", { name: "Close" })),
    ],
    ["Escape", (user: User) => user.keyboard("{Escape}")],
    ["an overlay click", (user: User, dialog: HTMLElement) => user.click(dialog.parentElement!)],
  ])("closing with %s writes nothing", async (_, close) => {
    const user = setupUser();
    renderInKit(<ModelSettings />);
    const before = stored();
    const dialog = await openDialog(user);
    await user.type(field(dialog), "-typed");
    await user.click(within(dialog).getByRole("radio", { name: "Ollama" }));
    await close(user, dialog);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    expect(stored()).toEqual(before);
    expect(localStorage.getItem("modelProvider")).toBeNull();
    expect(localStorage.getItem("ollamaPort")).toBeNull();
    expect(host.filter((call) => call.command === "save_openai_key")).toEqual([]);
    const reopened = await openDialog(user);
    expect(within(reopened).getByRole("radio", { name: "OpenAI" })).toBeChecked();
    expect(field(reopened)).toHaveValue(STORED_KEY);
  });

  it("Save with Ollama changes only the address and the provider", async () => {
    const user = setupUser();
    renderInKit(<ModelSettings />);
    let dialog = await openDialog(user);
    await user.click(within(dialog).getByRole("radio", { name: "Ollama" }));
    await user.clear(field(dialog));
    await user.type(field(dialog), " http://box:1 ");
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    expect(stored()).toEqual({ modelProvider: "ollama", openAIKey: STORED_KEY, ollamaPort: " http://box:1 " });
    expect(host.filter((call) => call.command === "save_openai_key")).toEqual([]);
    expect(screen.getByRole("button", { name: /^Settings: / })).toHaveTextContent("Ollama");

    dialog = await openDialog(user);
    await user.click(within(dialog).getByRole("radio", { name: "OpenAI" }));
    expect(field(dialog)).toHaveValue(STORED_KEY);
  });

  it("Save of an empty key is kept as empty text and raises the warning", async () => {
    const user = setupUser();
    renderInKit(<ModelSettings />);
    const dialog = await openDialog(user);
    await user.clear(field(dialog));
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    expect(stored()).toMatchObject({ modelProvider: "openai", openAIKey: "" });
    expect(host).toContainEqual({ command: "save_openai_key", args: { key: "" } });
    await user.hover(screen.getByTestId("provider-warning"));
    expect(await screen.findByRole("tooltip")).toHaveTextContent("Please add your OpenAI API key or switch models.");
  });

  it("stays open and names the cause when the credential store refuses the key", async () => {
    host = recordHost(({ command }) =>
      command === "save_openai_key" ? Promise.reject("no Secret Service is running") : Promise.resolve(null),
    );
    const user = setupUser();
    renderInKit(<ModelSettings />);
    const dialog = await openDialog(user);
    await user.clear(field(dialog));
    await user.type(field(dialog), "sk-new");
    await user.click(within(dialog).getByRole("button", { name: "Save" }));

    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith(
        expect.objectContaining({
          status: "error",
          title: "The OpenAI key was not saved",
          description: "no Secret Service is running",
        }),
      ),
    );
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("keeps a model per provider: defaults shown, the choice saved and shown on the button", async () => {
    const user = setupUser();
    renderInKit(<ModelSettings />);
    expect(screen.getByRole("button", { name: /^Settings: / })).toHaveTextContent("OpenAI · gpt-4o");
    let dialog = await openDialog(user);
    const model = () => within(screen.getByRole("dialog")).getByLabelText("Model") as HTMLInputElement;
    expect(model()).toHaveValue("gpt-4o");
    await user.click(within(dialog).getByRole("radio", { name: "Ollama" }));
    expect(model()).toHaveValue("llama3");
    await user.clear(model());
    await user.type(model(), " qwen2.5-coder ");
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    expect(screen.getByRole("button", { name: /^Settings: / })).toHaveTextContent("Ollama · qwen2.5-coder");
    expect(localStorage.getItem("ollamaModel")).toBe("qwen2.5-coder");
    expect(localStorage.getItem("openaiModel")).toBeNull();

    // An emptied field brings the default back.
    dialog = await openDialog(user);
    await user.clear(model());
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(useSettingsStore.getState().ollamaModel).toBe("llama3");
    expect(localStorage.getItem("ollamaModel")).toBeNull();
  });

  it("names a compatible server alone on the button while it has no model, which then is its own", async () => {
    host = recordHost(({ command }) => Promise.resolve(command === "list_compatible_models" ? [] : null));
    const user = setupUser();
    renderInKit(<ModelSettings />);
    const button = () => screen.getByRole("button", { name: /^Settings: / });
    const save = async (model: string) => {
      const dialog = await openDialog(user);
      await user.click(within(dialog).getByRole("radio", { name: "OpenAI-compatible server" }));
      const address = within(dialog).getByPlaceholderText("http://127.0.0.1:8080/v1");
      await user.clear(address);
      await user.type(address, "http://127.0.0.1:8080/v1");
      await user.clear(within(dialog).getByLabelText("Model"));
      if (model) await user.type(within(dialog).getByLabelText("Model"), model);
      await user.click(within(dialog).getByRole("button", { name: "Save" }));
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    };

    for (const [model, label] of [
      ["", "OpenAI-compatible"],
      ["local-model", "OpenAI-compatible · local-model"],
      ["   ", "OpenAI-compatible"],
    ]) {
      await save(model);
      expect(button().textContent).toBe(label);
      expect(button()).toHaveAccessibleName(`Settings: ${label}`);
    }
    expect(screen.queryByTestId("provider-warning")).toBeNull();
  });

  it.each([
    [
      "the server lists its models",
      () => Promise.resolve(["llama3:latest", "qwen2.5-coder:7b"]),
      ["llama3:latest", "qwen2.5-coder:7b"],
    ],
    ["the server cannot be reached", () => Promise.reject("Failed to send request: error sending request"), []],
  ])("suggests Ollama models when %s", async (_case, listed, offered) => {
    host = recordHost(({ command }) => (command === "list_ollama_models" ? listed() : Promise.resolve(null)));
    storeSettings("ollama", undefined);
    const user = setupUser();
    renderInKit(<ModelSettings />);
    const dialog = await openDialog(user);
    await waitFor(() =>
      expect(host).toContainEqual({ command: "list_ollama_models", args: { apiKeyOrPort: STORED_ADDRESS } }),
    );
    const model = within(dialog).getByLabelText("Model") as HTMLInputElement;
    const options = () => [...(model.list?.options ?? [])].map((option) => option.value);
    await waitFor(() => expect(options()).toEqual(offered));
    // Free text either way.
    await user.clear(model);
    await user.type(model, "my-own-model");
    expect(model).toHaveValue("my-own-model");
  });

  it("saves the automatic fixing choice, off by default", async () => {
    const user = setupUser();
    renderInKit(<ModelSettings />);
    const dialog = await openDialog(user);
    const box = within(dialog).getByRole("checkbox", { name: "Fix failed code automatically" });
    expect(box).not.toBeChecked();
    await user.click(box);
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(useSettingsStore.getState().fixAutomatically).toBe(true);
    expect(localStorage.getItem("fixFailedCode")).toBe("true");
  });

  it.each([
    ["openai", "For more information about using OpenAI API, visit", openAIPlatformUrl],
    ["ollama", "For more information about leveraging Ollama to use AI locally, visit", ollamaProjectUrl],
  ])("the %s help link opens its address through the host and the dialog stays", async (provider, text, url) => {
    storeSettings(provider as "openai" | "ollama", STORED_KEY);
    const user = setupUser();
    renderInKit(<ModelSettings />);
    const dialog = await openDialog(user);
    expect(within(dialog).getByText(text, { exact: false })).toHaveTextContent(`${text} ${url}`);
    await user.click(within(dialog).getByText(url));
    expect(host).toContainEqual({ command: "open_url", args: { url } });
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });
});

describe("keeping conversations", () => {
  it("is on by default; off offers Delete all saved conversations, which deletes once confirmed", async () => {
    act(() => useSettingsStore.setState({ keepConversations: true }));
    const user = setupUser();
    renderInKit(<ModelSettings />);
    const dialog = await openDialog(user);
    const privacy = within(dialog).getByRole("region", { name: "Privacy" });
    expect(privacy).toHaveTextContent("Conversations are kept on this computer only.");
    const toggle = within(privacy).getByRole("checkbox", { name: "Keep conversations" });
    expect(toggle).toBeChecked();
    expect(within(privacy).queryByRole("button", { name: "Delete all saved conversations" })).toBeNull();

    await user.click(toggle);
    await user.click(within(privacy).getByRole("button", { name: "Delete all saved conversations" }));
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Cancel" }));
    expect(host.map((call) => call.command)).not.toContain("delete_all_conversations");
    await user.click(within(privacy).getByRole("button", { name: "Delete all saved conversations" }));
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete all" }));
    await waitFor(() => expect(host.map((call) => call.command)).toContain("delete_all_conversations"));
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(useSettingsStore.getState().keepConversations).toBe(false);
    expect(localStorage.getItem("keepConversations")).toBe("false");
  });
});
