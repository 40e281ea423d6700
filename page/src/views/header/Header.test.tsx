import { act, cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PyodideRuntime } from "../../protocol/runtimeHandle";
import { productSiteUrl } from "../../settings";
import { useConversationStore } from "../../state/conversationStore";
import { useSettingsStore } from "../../state/settingsStore";
import { forgetHost, recordHost, type HostCall } from "../../testing/recordHost";
import { renderInKit } from "../../testing/renderInKit";
import { Header } from "./Header";

vi.setConfig({ testTimeout: 20_000 });
const setupUser = () => userEvent.setup({ delay: null });

let host: HostCall[];

beforeEach(() => {
  host = recordHost();
  localStorage.clear();
  act(() => {
    useSettingsStore.setState({ modelProvider: "openai", openAIKey: undefined });
    useConversationStore.setState({ messages: [], filesInfo: [] });
  });
});

afterEach(() => {
  cleanup();
  forgetHost();
});

describe("header", () => {
  it("on a first start shows OpenAI with the warning, the loading status and no clear button", async () => {
    const user = setupUser();
    renderInKit(<Header />);
    expect(screen.getByRole("button", { name: /^Settings: / })).toHaveTextContent("OpenAI");
    expect(screen.getByTestId("provider-warning")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Clear conversation" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Export" })).toBeNull();
    const status = screen.getByRole("button", { name: /Preparing environment\.\.\./ });
    expect(status).toBeDisabled();
    await user.hover(status.parentElement!);
    expect(await screen.findByRole("tooltip")).toHaveTextContent(
      "Preparing local analysis environment. Please wait or reopen the app if initialization takes too long.",
    );
  });

  it("shows Ready with its tooltip once the runtime is loaded", async () => {
    const user = setupUser();
    renderInKit(<Header />, { runtime: {} as PyodideRuntime });
    const status = screen.getByRole("button", { name: "Ready" });
    expect(status).toBeEnabled();
    await user.hover(status);
    expect(await screen.findByRole("tooltip")).toHaveTextContent("Local analysis environment is ready.");
  });

  it("the clear button appears with the first message, clears it and starts a fresh runtime", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const reset = vi.fn();
    const user = setupUser();
    renderInKit(<Header />, {
      runtime: {} as PyodideRuntime,
      controls: { restart: vi.fn(), reset, loadError: undefined },
    });
    act(() => useConversationStore.getState().addMessage({ role: "user", content: "hi", tableData: [] }));

    await user.click(screen.getByRole("button", { name: "Clear conversation" }));
    expect(useConversationStore.getState().messages).toEqual([]);
    expect(reset).toHaveBeenCalledOnce();
    expect(screen.queryByRole("button", { name: "Clear conversation" })).toBeNull();
  });

  it.each([
    ["answers", () => Promise.resolve(null)],
    ["fails", () => Promise.reject("cannot open")],
  ])(
    "the product button asks the host to open the product site and stays usable when the host %s",
    async (_, answer) => {
      host = recordHost(answer);
      const user = setupUser();
      renderInKit(<Header />);
      const button = screen.getByRole("button", { name: "Lumera" });
      await user.click(button);
      await user.click(button);
      expect(host.filter((call) => call.command === "open_url")).toEqual([
        { command: "open_url", args: { url: productSiteUrl } },
        { command: "open_url", args: { url: productSiteUrl } },
      ]);
    },
  );
});

describe("export", () => {
  // The kit's menu scrolls its list on opening; jsdom has no scrolling.
  beforeEach(() => {
    Element.prototype.scrollTo ??= () => {};
  });

  // The cells' texts in order: the notebook's sources, or the script's lines.
  const texts = (name: string, data: string) =>
    name.endsWith(".ipynb")
      ? JSON.parse(data).cells.map((cell: { source: string[] }) => cell.source.join(""))
      : data.split("\n");

  it.each([
    ["Jupyter notebook (.ipynb)", "analysis.ipynb", ["Sum it", "total = 3"]],
    ["Python script (.py)", "analysis.py", ["# Sum it", "total = 3"]],
  ])("%s saves the conversation through the host", async (item, name, last) => {
    const user = setupUser();
    renderInKit(<Header />);
    act(() => {
      useConversationStore.getState().addMessage({ role: "user", content: "Sum it", tableData: [] });
      useConversationStore
        .getState()
        .addMessage({ role: "assistant", content: "total = 3", output: { type: "string", data: "3" } });
      useConversationStore.getState().addFileInfo({ name: "sales.csv", info: "n (int64)" });
    });
    await user.click(screen.getByRole("button", { name: "Export" }));
    await user.click(await screen.findByRole("menuitem", { name: item }));
    await waitFor(() => expect(host.filter((call) => call.command === "save_file")).toHaveLength(1));
    const { args } = host.find((call) => call.command === "save_file")!;
    expect(args).toMatchObject({ name, encoding: "text" });
    const cells = texts(name, String(args.data));
    expect(cells.join("\n")).toContain('df_sales = pd.read_csv("sales.csv")');
    expect(cells.filter((text: string) => text !== "").slice(-2)).toEqual(last);
  });
});

describe("theme toggle", () => {
  it("starts light, flips to dark and keeps the choice in the page storage", async () => {
    const user = setupUser();
    renderInKit(<Header />);
    const toggle = screen.getByRole("button", { name: "Toggle theme" });
    await user.hover(toggle);
    expect(await screen.findByRole("tooltip")).toHaveTextContent("Switch to dark mode");
    expect(document.body).toHaveClass("chakra-ui-light");

    await user.click(toggle);
    expect(document.body).toHaveClass("chakra-ui-dark");
    expect(localStorage.getItem("chakra-ui-color-mode")).toBe("dark");
    await user.unhover(toggle);
    await user.hover(toggle);
    await waitFor(() => expect(screen.getByRole("tooltip")).toHaveTextContent("Switch to light mode"));

    // A restart reads the stored mode back.
    cleanup();
    renderInKit(<Header />);
    expect(document.body).toHaveClass("chakra-ui-dark");
  });
});
