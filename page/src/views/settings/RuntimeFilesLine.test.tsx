import { cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import { forgetHost, recordHost } from "../../testing/recordHost";
import { renderInKit } from "../../testing/renderInKit";
import { RuntimeFilesLine, runtimeFilesText } from "./RuntimeFilesLine";

afterEach(() => {
  cleanup();
  forgetHost();
});

describe("the runtime files line", () => {
  it.each([
    [0, "Python runtime files: 0 MB on this computer"],
    [420_000, "Python runtime files: less than 1 MB on this computer"],
    [38_400_000, "Python runtime files: 38 MB on this computer"],
  ])("%d bytes read %j", (bytes, text) => {
    expect(runtimeFilesText(bytes)).toBe(text);
  });

  it("removes the files and shows what is left", { timeout: 20000 }, async () => {
    let kept = 38_400_000;
    const calls = recordHost(async ({ command }) => {
      if (command === "remove_runtime_files") kept = 0;
      return command === "runtime_files_size" ? kept : null;
    });
    renderInKit(<RuntimeFilesLine />);
    // A loaded machine draws slowly; the waits allow for it.
    const slow = { timeout: 5000 };
    expect(await screen.findByText("Python runtime files: 38 MB on this computer", {}, slow)).toBeVisible();

    await userEvent.click(screen.getByRole("button", { name: "Remove" }));
    expect(await screen.findByText("Python runtime files: 0 MB on this computer", {}, slow)).toBeVisible();
    await waitFor(() => expect(screen.getByRole("button", { name: "Remove" })).toBeDisabled(), slow);
    expect(calls.map((call) => call.command)).toEqual([
      "runtime_files_size",
      "remove_runtime_files",
      "runtime_files_size",
    ]);
  });
});
