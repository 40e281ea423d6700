import { act, cleanup, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, expect, it, vi } from "vitest";
import { RuntimeControlsContext, type RuntimeControls } from "../../runtime/PyodideProvider";
import { loadFailureReason } from "../../runtime/loadFailureReason";
import { renderInKit } from "../../testing/renderInKit";
import { notify } from "../notify";
import { LoadFailureNotice } from "./LoadFailureNotice";

afterEach(() => {
  act(() => notify.closeAll());
  cleanup();
});

function show(controls: RuntimeControls) {
  // The controls change between renders, so they are provided here rather than by the kit.
  const ui = (value: RuntimeControls) => (
    <RuntimeControlsContext.Provider value={value}>
      <LoadFailureNotice />
    </RuntimeControlsContext.Provider>
  );
  const view = renderInKit(ui(controls));
  return (next: RuntimeControls) => view.rerender(ui(next));
}

it("after a failed series shows one warning with the reason, and Retry starts a fresh series", async () => {
  const restart = vi.fn();
  const update = show({ restart, reset: vi.fn(), loadError: new Error("the network cannot be reached") });
  expect(await screen.findByText("The Python environment could not be loaded.")).toBeInTheDocument();
  expect(screen.getByText("The network cannot be reached.")).toBeInTheDocument();
  update({ restart, reset: vi.fn(), loadError: new Error("the network cannot be reached") });
  expect(screen.getAllByText("The Python environment could not be loaded.")).toHaveLength(1);

  await userEvent.click(screen.getByRole("button", { name: "Retry" }));
  expect(restart).toHaveBeenCalledOnce();
  update({ restart, reset: vi.fn(), loadError: undefined });
  await vi.waitFor(() => expect(screen.queryByText("The Python environment could not be loaded.")).toBeNull());
});

it.each([
  [
    new Error("the runtime's loader does not match its pinned digest"),
    "The runtime's loader does not match its pinned digest.",
  ],
  [
    new Error("\n  could not fetch pyodide.asm.wasm\n    at instantiate (pyodide.asm.js:9)"),
    "Could not fetch pyodide.asm.wasm.",
  ],
  ["Failed to fetch!", "Failed to fetch!"],
  [new Error(""), "The reason is unknown."],
  [new Error("x".repeat(300)), `X${"x".repeat(198)}…`],
])("gives the reason of %o in one line", (error, reason) => {
  expect(loadFailureReason(error)).toBe(reason);
});
