import { act, cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../../bridge/bridge";
import type { PyodideRuntime } from "../../runtime/types";
import { productSiteUrl } from "../../settings";
import { useConversationStore } from "../../state/conversationStore";
import { useSettingsStore } from "../../state/settingsStore";
import { recordHost, renderWithKit, type HostCall } from "../../theme/renderWithKit";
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
  setTransport(null);
});

describe("header", () => {
  it("on a first start shows OpenAI with the warning, the loading status and no clear button", async () => {
    const user = setupUser();
    renderWithKit(<Header />);
    expect(screen.getByRole("button", { name: "Settings" })).toHaveTextContent("OpenAI");
    expect(screen.getByTestId("provider-warning")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Clear conversation" })).toBeNull();
    const status = screen.getByRole("button", { name: /Preparing environment\.\.\./ });
    expect(status).toBeDisabled();
    await user.hover(status.parentElement!);
    expect(await screen.findByRole("tooltip")).toHaveTextContent(
      "Preparing local analysis environment. Please wait or reopen the app if initialization takes too long.",
    );
  });

  it("shows Ready with its tooltip once the runtime is loaded", async () => {
    const user = setupUser();
    renderWithKit(<Header />, { pyodide: {} as PyodideRuntime, isLoading: false });
    const status = screen.getByRole("button", { name: "Ready" });
    expect(status).toBeEnabled();
    await user.hover(status);
    expect(await screen.findByRole("tooltip")).toHaveTextContent("Local analysis environment is ready.");
  });

  it("the clear button appears with the first message, clears it and starts a fresh runtime", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const reset = vi.fn();
    const user = setupUser();
    renderWithKit(<Header />, { pyodide: {} as PyodideRuntime, isLoading: false }, { restart: vi.fn(), reset, loadError: undefined });
    act(() => useConversationStore.getState().addMessage({ role: "user", content: "hi", tableData: [] }));

    await user.click(screen.getByRole("button", { name: "Clear conversation" }));
    expect(useConversationStore.getState().messages).toEqual([]);
    expect(reset).toHaveBeenCalledOnce();
    expect(screen.queryByRole("button", { name: "Clear conversation" })).toBeNull();
  });

  it.each([
    ["answers", () => Promise.resolve(null)],
    ["fails", () => Promise.reject("cannot open")],
  ])("the product button asks the host to open the product site and stays usable when the host %s", async (_, answer) => {
    host = recordHost(answer);
    const user = setupUser();
    renderWithKit(<Header />);
    const button = screen.getByRole("button", { name: "Lumera" });
    await user.click(button);
    await user.click(button);
    expect(host.filter((call) => call.command === "open_url")).toEqual([
      { command: "open_url", args: { url: productSiteUrl } },
      { command: "open_url", args: { url: productSiteUrl } },
    ]);
  });
});

describe("theme toggle", () => {
  it("starts light, flips to dark and keeps the choice in the page storage", async () => {
    const user = setupUser();
    renderWithKit(<Header />);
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
    renderWithKit(<Header />);
    expect(document.body).toHaveClass("chakra-ui-dark");
  });
});
