import { toastStore } from "@chakra-ui/react";
import { act, cleanup, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderInKit } from "../testing/renderInKit";
import { notificationDefaults, notify } from "./notify";

// The notification area subscribes to the kit's global store; unmounting it empties the store.
beforeEach(() => {
  renderInKit(<></>);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const defaultStyle = { fontFamily: "Space Grotesk", background: "transparent", marginBottom: 5 };

describe("notify merges the defaults under the caller's options", () => {
  it.each([
    ["no argument", undefined, { status: "loading", containerStyle: defaultStyle }],
    ["a text", "oops", { status: "loading", containerStyle: defaultStyle }],
    ["null", null, { status: "loading", containerStyle: defaultStyle }],
    ["a title", { title: "Hi" }, { title: "Hi", status: "loading", containerStyle: defaultStyle }],
    [
      "its own status and duration",
      { title: "E", status: "error", duration: 5000 },
      { title: "E", status: "error", duration: 5000, containerStyle: defaultStyle },
    ],
    ["its own containerStyle", { containerStyle: { color: "red" } }, { containerStyle: { color: "red" } }],
  ])("given %s", (_, options, expected) => {
    const store = vi.spyOn(toastStore, "notify");
    const id = notify(options as never);
    const given = store.mock.calls[0][1];
    // The kit's own defaults lie beneath ours.
    expect(given).toMatchObject({
      position: "bottom",
      isClosable: true,
      duration: 5000,
      variant: "solid",
      ...expected,
    });
    expect(notify.isActive(id)).toBe(true);
  });

  it("never changes the shared defaults", () => {
    const before = structuredClone(notificationDefaults);
    notify({ title: "x", containerStyle: {} });
    expect(notificationDefaults).toEqual(before);
  });
});

describe("notifications on screen", () => {
  it("stand at the bottom in order, with a close button, until closed", () => {
    let first: ReturnType<typeof notify> = "";
    act(() => {
      first = notify({ title: "First" });
      notify({ title: "Second", description: "More" });
    });
    const area = document.getElementById("chakra-toast-manager-bottom")!;
    const alerts = within(area).getAllByRole("status");
    expect(alerts.map((alert) => alert.textContent)).toEqual(["Loading...First", "Loading...SecondMore"]);
    expect(within(area).getAllByRole("button", { name: "Close" })).toHaveLength(2);

    act(() => notify.update(first, { title: "Changed" }));
    expect(screen.getByText("Changed")).toBeInTheDocument();
    act(() => notify.close(first));
    expect(notify.isActive(first)).toBe(false);
  });
});
