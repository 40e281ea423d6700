import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { forgetHost, recordHost } from "../testing/recordHost";
import { useConversationStore } from "../state/conversationStore";
import { useSettingsStore } from "../state/settingsStore";
import { renderInKit } from "../testing/renderInKit";
import { notify } from "../views/notify";
import { ACCEPTED_KINDS_TEXT } from "../files/fileKinds";
import { QuestionComposer } from "./QuestionComposer";

vi.mock("../views/notify", () => ({ notify: vi.fn() }));

const XLSX_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
const csv = (name: string) => new File(["x\n1\n"], name, { type: "text/csv" });

function renderComposer() {
  // The chooser's accept list is a hint the system may ignore.
  const user = userEvent.setup({ applyAccept: false });
  renderInKit(<QuestionComposer />);
  const textarea = screen.getByPlaceholderText("What would you like to ask?");
  const chooser = document.querySelector<HTMLInputElement>('input[type="file"]')!;
  const chipNames = () => screen.queryAllByText(/\.csv$/).map((element) => element.textContent);
  return { user, textarea, chooser, chipNames };
}

let asked: string[] = [];

beforeEach(() => {
  asked = [];
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  recordHost(async ({ command, args }) => {
    if (command === "request_address") return `${args.address}/api/chat`;
    asked.push(args.question as string);
    return "x = 1";
  });
  useSettingsStore.setState({
    modelProvider: "ollama",
    ollamaPort: "http://127.0.0.1:11434",
    reviewBeforeSending: false,
  });
  useConversationStore.setState({ messages: [], filesInfo: [], pendingAsks: {} });
});
afterEach(() => {
  cleanup();
  forgetHost();
  vi.mocked(notify).mockClear();
  vi.restoreAllMocks();
});

describe("QuestionComposer", () => {
  it("offers a focused text area and a hidden chooser for CSV and workbook files", () => {
    const { textarea, chooser } = renderComposer();
    expect(textarea).toHaveAttribute("id", "question-textarea");
    expect(textarea).toHaveFocus();
    expect(chooser).toHaveAttribute("accept", ".csv,.tsv,.txt,.xlsx,.xlsm,.xls,.json,.ndjson,.jsonl");
    expect(chooser.multiple).toBe(true);
    expect(screen.getByRole("button", { name: "Attach file" })).toBeVisible();
  });

  it("keeps the readable files of accepted kinds; the others go, each with its reason", async () => {
    const { user, chooser, chipNames } = renderComposer();
    const files = [new File(["PK"], "book.xlsx", { type: XLSX_TYPE }), csv("a.csv"), new File(["%PDF"], "r.pdf")];
    await user.upload(chooser, files);

    // The readers load with the first file, so the workbook's refusal may come a moment later.
    await waitFor(() => expect(vi.mocked(notify)).toHaveBeenCalledTimes(2));
    expect(chipNames()).toEqual(["a.csv"]);
    expect(screen.getByText("text/csv")).toBeInTheDocument();
    expect(vi.mocked(notify).mock.calls).toEqual([
      [
        {
          title: "Invalid file type",
          description: ACCEPTED_KINDS_TEXT,
          status: "error",
          duration: 5000,
          isClosable: true,
        },
      ],
      [
        {
          title: "book.xlsx cannot be read",
          description: "the file is not a workbook.",
          status: "error",
          duration: 5000,
          isClosable: true,
        },
      ],
    ]);
  });

  it("removes a chip by its position, from the button shown on hover", async () => {
    const { user, chooser, chipNames } = renderComposer();
    await user.upload(chooser, [csv("a.csv"), csv("b.csv")]);
    await user.upload(chooser, [csv("a.csv")]);
    expect(chipNames()).toEqual(["a.csv", "b.csv", "a.csv"]);
    expect(screen.queryByRole("button", { name: "Remove file" })).toBeNull();

    const middle = screen.getByText("b.csv").closest("div[class]")!.parentElement!;
    await user.hover(middle);
    // user-event's pointer move reports a leave of the chip; a plain click keeps the hover.
    fireEvent.click(within(middle).getByRole("button", { name: "Remove file" }));
    expect(chipNames()).toEqual(["a.csv", "a.csv"]);
  });

  it("breaks the line on Shift+Enter, sends on Enter and then empties itself", async () => {
    const { user, textarea, chooser, chipNames } = renderComposer();
    await user.upload(chooser, [csv("a.csv")]);
    await user.type(textarea, "How many{Shift>}{Enter}{/Shift}rows?");
    expect(textarea).toHaveValue("How many\nrows?");
    expect(asked).toEqual([]);

    await user.type(textarea, "{Enter}");
    expect(textarea).toHaveValue("");
    expect(chipNames()).toEqual([]);
    expect(useConversationStore.getState().messages[0]).toMatchObject({ role: "user", content: "How many\nrows?" });
  });

  it("sends from the button, which offers to stop waiting while the answer is awaited", async () => {
    let answer!: (code: string) => void;
    recordHost(({ command, args }) => {
      if (command === "cancel_ask") return Promise.resolve(null);
      if (command === "request_address") return Promise.resolve(`${args.address}/api/chat`);
      asked.push(String(args.question));
      return new Promise((resolve) => (answer = resolve));
    });
    const { user, textarea } = renderComposer();
    await user.type(textarea, "Why?");
    await user.click(screen.getByRole("button", { name: "Send question" }));
    expect(asked).toEqual(["Why?"]);

    await user.click(await screen.findByRole("button", { name: "Stop waiting" }));
    expect(screen.getByRole("button", { name: "Send question" })).toBeEnabled();
    act(() => answer("x = 1"));
    await act(() => Promise.resolve());
    expect(useConversationStore.getState().messages.map((m) => m.role)).toEqual(["user"]);
  });

  it("shows what will be sent first: Cancel keeps the question, Send sends it", async () => {
    act(() => useSettingsStore.setState({ reviewBeforeSending: true }));
    const { user, textarea } = renderComposer();
    await user.type(textarea, "Why?{Enter}");
    const dialog = await screen.findByRole("dialog", { name: "What will be sent" });
    expect(within(dialog).getByText("http://127.0.0.1:11434/api/chat")).toBeInTheDocument();
    expect(within(dialog).getByLabelText("Question")).toHaveTextContent("Why?");
    expect(within(dialog).getByText("No earlier messages go with it.")).toBeInTheDocument();

    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect([asked, useConversationStore.getState().messages]).toEqual([[], []]);
    expect(textarea).toHaveValue("Why?");

    await user.click(screen.getByRole("button", { name: "Send question" }));
    await user.click(await screen.findByRole("button", { name: "Send" }));
    await waitFor(() => expect(asked).toEqual(["Why?"]));
    expect(textarea).toHaveValue("");
  });

  it("gives up the focus on Escape", async () => {
    const { user, textarea } = renderComposer();
    await user.type(textarea, "{Escape}");
    expect(textarea).not.toHaveFocus();
  });
});
