import { act, cleanup, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../../state/conversationStore";
import type { Message, TablePreview } from "../../state/types";
import { renderInKit } from "../../testing/renderInKit";
import { ConversationView } from "./ConversationView";

// The grid draws on a canvas jsdom lacks; this stand-in shows what it was given, or fails.
const grid = vi.hoisted(() => ({ fail: false }));
vi.mock("@glideapps/glide-data-grid", () => ({
  GridCellKind: { Text: "text" },
  DataEditor: (props: { columns: { title: string }[]; rows: number }) => {
    if (grid.fail) throw new Error("canvas lost");
    return <div data-testid="grid">{`${props.columns.map((column) => column.title).join("|")} / ${props.rows}`}</div>;
  },
}));

beforeEach(() => {
  grid.fail = false;
  useConversationStore.setState({ messages: [] });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function showConversation(messages: Message[]) {
  useConversationStore.setState({ messages });
  return renderInKit(<ConversationView />);
}

const sheet = (name: string, data: unknown): TablePreview => ({ name, data: data as TablePreview["data"] });
const question = (tableData?: TablePreview[]): Message => ({ role: "user", content: "How many?", tableData });

describe("ConversationView", () => {
  it("shows only the logo until the first message arrives", () => {
    const { container } = showConversation([]);
    expect(container.querySelectorAll("svg")).toHaveLength(1);
    expect(screen.queryByText("How many?")).toBeNull();

    act(() => useConversationStore.getState().addMessage(question()));
    expect(screen.getByText("How many?")).toBeInTheDocument();
    expect(container.querySelectorAll("svg")).toHaveLength(0);
  });

  it("keeps the newest message in sight", () => {
    const scrolled = vi.fn();
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(900);
    vi.spyOn(HTMLElement.prototype, "scrollTop", "set").mockImplementation(scrolled);
    showConversation([question()]);
    scrolled.mockClear();
    act(() => useConversationStore.getState().addMessage(question()));
    expect(scrolled).toHaveBeenCalledWith(900);
  });

  it("stays at the end while what is shown grows, until the user scrolls away", () => {
    let grow = () => {};
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: () => void) {
          grow = () => act(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    let height = 900;
    let top = 0;
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(() => height);
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(300);
    vi.spyOn(HTMLElement.prototype, "scrollTop", "get").mockImplementation(() => top);
    vi.spyOn(HTMLElement.prototype, "scrollTop", "set").mockImplementation((value: number) => void (top = value));
    try {
      showConversation([question()]);
      const view = screen.getByText("How many?").closest("[tabindex='0']")!.parentElement!;
      expect(top).toBe(600);
      // Its own scroll's event, handled after the content grew, does not count as leaving.
      height = 1500;
      view.dispatchEvent(new Event("scroll"));
      grow();
      expect(top).toBe(1200);

      top = 200;
      view.dispatchEvent(new Event("scroll"));
      height = 2000;
      grow();
      expect(top).toBe(200);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("shows a question without files as its bubble alone", () => {
    showConversation([question()]);
    expect(screen.queryByTestId("grid")).toBeNull();
    expect(screen.queryByText(/Preview of/)).toBeNull();
  });

  it("shows one preview card per sheet above the bubble, in order", () => {
    showConversation([
      question([
        sheet("a.csv", [
          [, "x"],
          [0, 1],
          [1, 2],
        ]),
        sheet("b.csv", [["only", "header"]]),
      ]),
    ]);
    const grids = screen.getAllByTestId("grid").map((element) => element.textContent);
    expect(grids).toEqual(["|x / 2", "only|header / 0"]);
    expect(screen.getByText("Preview of 3 rows")).toBeInTheDocument();
    expect(screen.getByText("Preview of 1 rows")).toBeInTheDocument();
    const order = [screen.getByText("a.csv"), screen.getByText("b.csv"), screen.getByText("How many?")];
    expect(order[0].compareDocumentPosition(order[1]) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(order[1].compareDocumentPosition(order[2]) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it.each([
    ["data that is not a list", { a: 1 }, "Table data is not an array"],
    ["an empty first row", [[], [1]], "No valid columns found in table data"],
  ])("shows a failed card for %s and keeps the others", (_case, data, message) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    showConversation([question([sheet("bad.csv", data), sheet("good.csv", [["h"], [1]])])]);
    expect(screen.getByText(`Error loading table: ${message}`)).toBeInTheDocument();
    expect(screen.getByText("bad.csv")).toBeInTheDocument();
    expect(screen.getAllByTestId("grid")).toHaveLength(1);
    expect(screen.getByText("How many?")).toBeInTheDocument();
    expect(logged).toHaveBeenCalledWith("Error processing table:", "bad.csv", expect.objectContaining({ message }));
  });

  it("replaces a grid that fails while drawing, keeping title and footer", () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    grid.fail = true;
    showConversation([question([sheet("a.csv", [["h"], [1]])])]);
    const card = screen.getByText("a.csv").closest<HTMLElement>("[data-preview-card]")!;
    expect(within(card).getByText("Error loading table preview.")).toBeInTheDocument();
    expect(within(card).getByText("Preview of 2 rows")).toBeInTheDocument();
    expect(screen.getByText("How many?")).toBeInTheDocument();
    expect(logged).toHaveBeenCalledWith("PreviewErrorBoundary caught an error", expect.any(Error));
  });
});
