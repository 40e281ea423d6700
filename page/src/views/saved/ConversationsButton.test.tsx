import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createConversationController } from "../../conversation/controller";
import { createSaver } from "../../saved/saver";
import { createShelf } from "../../saved/shelf";
import { useConversationStore } from "../../state/conversationStore";
import { confirmChangedFile } from "../../state/fileConfirmations";
import { useSettingsStore } from "../../state/settingsStore";
import { forgetHost, recordHost, testHost, type HostCall } from "../../testing/recordHost";
import { renderInKit } from "../../testing/renderInKit";
import { ConversationsButton } from "./ConversationsButton";

vi.setConfig({ testTimeout: 20_000 });

const entries = [
  { id: "b", title: "Newest question", questions: 2, updated: Date.UTC(2026, 11, 16, 10, 0) },
  { id: "a", title: "Older question", questions: 1, updated: Date.UTC(2026, 10, 2, 9, 0) },
];

let calls: HostCall[];
let listed: typeof entries;

function keepingShelf() {
  const runtime = {
    getState: () => ({ kind: "loading" }) as const,
    subscribe: () => () => {},
    restart() {},
    reset() {},
  };
  const keep = () => true;
  const controller = createConversationController({
    drawn: async () => {},
    betweenFrames: async () => {},
    host: testHost,
    runtime,
    settings: useSettingsStore.getState,
    conversation: useConversationStore.getState,
    review: async () => true,
    notify: vi.fn(),
  });
  const saver = createSaver({ host: testHost, store: useConversationStore, keep, notify: vi.fn() });
  return createShelf({
    host: testHost,
    saver,
    controller,
    conversation: useConversationStore.getState,
    runtime,
    keep,
    notify: vi.fn(),
    confirmChangedFile,
  });
}

beforeEach(() => {
  listed = [...entries];
  calls = recordHost(async ({ command, args }) => {
    if (command === "list_conversations") return { conversations: listed, lastOpened: null, notice: null };
    if (command === "load_conversation") return { ...entries[1], records: [] };
    if (command === "delete_conversation") listed = listed.filter((entry) => entry.id !== args.id);
    return null;
  });
  act(() => {
    useSettingsStore.setState({ keepConversations: true });
    useConversationStore.setState({ messages: [], filesInfo: [] });
  });
});
afterEach(forgetHost);

describe("Conversations", () => {
  it("lists the saved ones newest first with their date and questions, and opens the one chosen", async () => {
    const user = userEvent.setup({ delay: null });
    renderInKit(<ConversationsButton />, { shelf: keepingShelf() });
    await user.click(screen.getByRole("button", { name: "Conversations" }));
    const list = await screen.findByRole("list", { name: "Saved conversations" });
    const items = within(list).getAllByRole("listitem");
    expect(items.map((item) => item.textContent)).toEqual([
      expect.stringMatching(/^Newest question.*2026.*2 questions/),
      expect.stringMatching(/^Older question.*2026.*1 question(?!s)/),
    ]);
    await user.click(within(items[1]).getByRole("button", { name: /Older question/ }));
    await waitFor(() => expect(calls.map((call) => call.command)).toContain("load_conversation"));
    expect(calls.find((call) => call.command === "load_conversation")!.args).toEqual({ id: "a" });
    await waitFor(() => expect(screen.queryByRole("list", { name: "Saved conversations" })).toBeNull());
  });

  it("deletes an entry only once confirmed, then lists what is left", async () => {
    const user = userEvent.setup({ delay: null });
    renderInKit(<ConversationsButton />, { shelf: keepingShelf() });
    await user.click(screen.getByRole("button", { name: "Conversations" }));
    const list = await screen.findByRole("list", { name: "Saved conversations" });
    await user.click(within(within(list).getAllByRole("listitem")[0]).getByRole("button", { name: "Delete" }));
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Cancel" }));
    expect(calls.map((call) => call.command)).not.toContain("delete_conversation");

    await user.click(within(within(list).getAllByRole("listitem")[0]).getByRole("button", { name: "Delete" }));
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.getAllByRole("listitem")).toHaveLength(1));
    expect(calls.find((call) => call.command === "delete_conversation")!.args).toEqual({ id: "b" });
  });

  it("shows more at the end of the list, from the keyboard, and moves the focus to the first new entry", async () => {
    const saved = Array.from({ length: 5 }, (_, index) => ({
      id: `c${index}`,
      title: `Question ${index}`,
      questions: 1,
      updated: Date.UTC(2026, 0, 10 - index),
    }));
    let failNext = true;
    calls = recordHost(async ({ command, args }) => {
      if (command !== "list_conversations") return null;
      // Pages of two; the cursor is the index the page starts at. The second page fails once.
      const from = args.after === undefined ? 0 : Number(args.after);
      if (from === 2 && failNext) {
        failNext = false;
        throw new Error("the database is busy; try again");
      }
      const next = from + 2 < saved.length ? String(from + 2) : null;
      return { conversations: saved.slice(from, from + 2), next, lastOpened: null, notice: null };
    });
    const user = userEvent.setup({ delay: null });
    renderInKit(<ConversationsButton />, { shelf: keepingShelf() });
    await user.click(screen.getByRole("button", { name: "Conversations" }));
    const list = await screen.findByRole("list", { name: "Saved conversations" });
    const titles = () =>
      within(list)
        .getAllByRole("listitem")
        .map((item) => item.querySelector("p")?.textContent);
    expect(titles()).toEqual(["Question 0", "Question 1"]);
    expect(calls.map((call) => call.args)).toEqual([{}]);

    // A failed page keeps what is shown and the button, to try again.
    screen.getByRole("button", { name: "Show more" }).focus();
    await user.keyboard("{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent("the database is busy; try again");
    expect(titles()).toEqual(["Question 0", "Question 1"]);

    await user.keyboard("{Enter}");
    await waitFor(() => expect(titles()).toHaveLength(4));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(document.activeElement).toBe(within(list).getByRole("button", { name: /Question 2/ }));

    await user.click(screen.getByRole("button", { name: "Show more" }));
    await waitFor(() => expect(titles()).toEqual(saved.map((entry) => entry.title)));
    expect(document.activeElement).toBe(within(list).getByRole("button", { name: /Question 4/ }));
    expect(screen.queryByRole("button", { name: "Show more" })).toBeNull();
    expect(calls.map((call) => call.args)).toEqual([
      {},
      { after: "2", limit: 50 },
      { after: "2", limit: 50 },
      { after: "4", limit: 50 },
    ]);
  });
});
