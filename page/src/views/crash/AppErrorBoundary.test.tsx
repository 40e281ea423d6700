import { cleanup, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, expect, it, vi } from "vitest";
import { projectRepositoryUrl } from "../../settings";
import { forgetHost, recordHost } from "../../testing/recordHost";
import { renderInKit } from "../../testing/renderInKit";
import { AppErrorBoundary } from "./AppErrorBoundary";

vi.setConfig({ testTimeout: 20_000 });

afterEach(() => {
  cleanup();
  forgetHost();
  vi.restoreAllMocks();
});

function BrokenView(): never {
  throw new Error("cannot draw");
}

it.each([
  ["answers", () => Promise.resolve(null)],
  ["fails", () => Promise.reject("no browser")],
])(
  "a view failing to draw replaces the whole page; Go to GitHub works and the screen stays when the host %s",
  async (_, answer) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const host = recordHost(answer);
    renderInKit(
      <AppErrorBoundary>
        <header>Lumera header</header>
        <BrokenView />
      </AppErrorBoundary>,
    );

    expect(screen.queryByText("Lumera header")).toBeNull();
    expect(screen.getByText("Apologies, something went wrong.")).toBeInTheDocument();
    expect(
      screen.getByText("Please reopen the app. If the issue persists, please reach out on our GitHub page."),
    ).toBeInTheDocument();
    expect(logged).toHaveBeenCalledWith(
      "Uncaught error:",
      expect.objectContaining({ message: "cannot draw" }),
      expect.anything(),
    );

    await userEvent.setup({ delay: null }).click(screen.getByRole("button", { name: "Go to GitHub" }));
    expect(host).toEqual([{ command: "open_url", args: { url: projectRepositoryUrl } }]);
    expect(screen.getByRole("button", { name: "Go to GitHub" })).toBeInTheDocument();
  },
);
